// The page files carried inside the program, Brotli-compressed, in a table laid
// out by a perfect hash when the program is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tindrel/config/perfect_hash.hpp"

namespace tindrel::config {

struct AssetEntry {
  std::string_view key;  // absolute path with its leading "/", UTF-8
  std::span<const std::uint8_t> compressed;
};

// One page path and the script digests of that page.
struct PageScriptDigests {
  std::string_view path;
  std::span<const std::string_view> digests;
};

// A view of static data: copying it copies a few pointers and counts.
class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr AssetTable(HashLayout layout, std::span<const AssetEntry> entries,
                       std::span<const std::string_view> script_digests,
                       std::span<const PageScriptDigests> page_script_digests) noexcept
      : layout_(layout),
        entries_(entries),
        script_digests_(script_digests),
        page_script_digests_(page_script_digests) {}

  // The plain bytes of `key`, decompressed anew on every call; absent when the
  // key is not in the table or its stored stream does not decompress.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // The entry stored for `key`, found with one hash and one comparison.
  const AssetEntry* find(std::string_view key) const noexcept;

  std::size_t size() const noexcept { return entries_.size(); }
  std::span<const AssetEntry> entries() const noexcept { return entries_; }  // slot order
  HashLayout layout() const noexcept { return layout_; }
  std::span<const std::string_view> script_digests() const noexcept { return script_digests_; }
  std::span<const PageScriptDigests> page_script_digests() const noexcept {
    return page_script_digests_;
  }

 private:
  HashLayout layout_{};
  std::span<const AssetEntry> entries_{};
  std::span<const std::string_view> script_digests_{};
  std::span<const PageScriptDigests> page_script_digests_{};
};

// Brotli-decompresses `stream` through 4096-byte buffers into a buffer that
// starts at the stream's size; absent when the stream is damaged or incomplete.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

// The table of the page build, generated from dist/ when the program is built.
AssetTable embedded_asset_table() noexcept;

}  // namespace tindrel::config
