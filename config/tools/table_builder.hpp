// Building asset tables: Brotli compression and the search for a perfect-hash
// layout. Used by the generator while the program is built, and by tests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tindrel/config/asset_table.hpp"
#include "tindrel/config/perfect_hash.hpp"

namespace tindrel::assetgen {

struct Layout {
  std::uint64_t seed = 0;
  std::vector<config::Displacement> displacements;
  std::vector<std::size_t> slot_of_key;  // parallel to the keys given
};

// A seed and displacements under which every key has a slot of its own;
// absent when the keys repeat.
std::optional<Layout> find_layout(std::span<const std::string> keys);

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> plain, int quality);

struct PlainFile {
  std::string key;
  std::vector<std::uint8_t> bytes;
};

// A table whose data lives in this object rather than in static storage.
class OwnedAssetTable {
 public:
  explicit OwnedAssetTable(std::vector<PlainFile> files, int quality = 5);
  OwnedAssetTable(const OwnedAssetTable&) = delete;
  OwnedAssetTable& operator=(const OwnedAssetTable&) = delete;

  config::AssetTable view() const noexcept;
  std::span<const std::uint8_t> stored(const std::string& key) const;
  // Replaces the stored stream of `key`, to damage an entry on purpose.
  void set_stored(const std::string& key, std::vector<std::uint8_t> stream);

 private:
  void refresh_entries();
  std::size_t slot_of(const std::string& key) const;

  Layout layout_;
  std::vector<std::string> keys_;                    // slot order
  std::vector<std::vector<std::uint8_t>> streams_;   // slot order
  std::vector<config::AssetEntry> entries_;
};

}  // namespace tindrel::assetgen
