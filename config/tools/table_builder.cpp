/*
 * Builds perfect-hash asset tables. find_layout tries seeds in increasing order, skips any seed
 * under which two keys hash identically, and lets place_buckets give each bucket a displacement
 * pair that puts every key on its own slot among n. brotli_compress makes the stored streams.
 * OwnedAssetTable compresses its files into slot order in keys_ and streams_, and rebuilds
 * entries_ from them whenever a stream changes; view() hands those entries to an AssetTable.
 */
#include "table_builder.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <tuple>

namespace tindrel::assetgen {

using config::Displacement;
using config::KeyHash;

namespace {
// Sets the bucket count to ceil(n / 4), so 9 keys share 3 buckets.
constexpr std::size_t keys_per_bucket = 4;
// If no seed up to this count yields a layout, find_layout gives up with nullopt.
constexpr std::uint64_t seed_attempts = 100000;

// Places every bucket, largest first, at the first displacement that lands all
// of its keys on free slots.
std::optional<std::vector<Displacement>> place_buckets(const std::vector<KeyHash>& hashes, std::size_t buckets,
                                                       std::vector<std::size_t>& slot_of_key) {
  const std::size_t n = hashes.size();
  std::vector<std::vector<std::size_t>> members(buckets);
  // Each key index goes to the bucket given by its bucket hash modulo the bucket count.
  for (std::size_t k = 0; k < n; ++k) members[hashes[k].bucket % buckets].push_back(k);
  std::vector<std::size_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  // Largest buckets go first, while most slots are still free. The stable sort keeps ties in
  // bucket order, so a seed always gives the same result.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

  std::vector<Displacement> displacements(buckets);
  // There is one flag per slot and exactly n slots for n keys, so the table has no empty slots.
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> tentative;
  for (std::size_t b : order) {
    // The order is by falling size, so the first empty bucket means all the rest are empty too;
    // their displacements stay {0, 0}.
    if (members[b].empty()) break;
    bool placed = false;
    // Tries every pair (d1, d2) in [0, n) row by row, up to n² pairs per bucket.
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        tentative.clear();
        bool fits = true;
        for (std::size_t k : members[b]) {
          const std::size_t slot = config::place(hashes[k], {d1, d2}, n);
          // Also checks tentative, because two keys of the same bucket may land on the same slot
          // as each other.
          if (taken[slot] || std::find(tentative.begin(), tentative.end(), slot) != tentative.end()) {
            fits = false;
            break;
          }
          tentative.push_back(slot);
        }
        if (!fits) continue;
        // Slots are claimed only once every member fits, so a rejected pair leaves taken
        // unchanged.
        for (std::size_t i = 0; i < members[b].size(); ++i) {
          taken[tentative[i]] = true;
          slot_of_key[members[b][i]] = tentative[i];
        }
        displacements[b] = {d1, d2};
        placed = true;
      }
    }
    // One bucket that no pair fits rejects the whole seed, and find_layout moves on to the next
    // seed.
    if (!placed) return std::nullopt;
  }
  return displacements;
}
}  // namespace

std::optional<Layout> find_layout(std::span<const std::string> keys) {
  const std::size_t n = keys.size();
  {
    std::vector<std::string> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    // Repeated keys can never get distinct slots, so no seed is tried for them.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  }
  // With no keys the layout has seed 0 and one zero displacement rather than none.
  if (n == 0) return Layout{0, {Displacement{}}, {}};

  const std::size_t buckets = (n + keys_per_bucket - 1) / keys_per_bucket;
  for (std::uint64_t seed = 0; seed < seed_attempts; ++seed) {
    std::vector<KeyHash> hashes;
    hashes.reserve(n);
    for (const std::string& key : keys) hashes.push_back(config::hash_key(seed, key));
    // Keys whose three hash values all agree can never be told apart.
    std::vector<KeyHash> sorted = hashes;
    std::sort(sorted.begin(), sorted.end(), [](const KeyHash& a, const KeyHash& b) {
      return std::tie(a.bucket, a.f1, a.f2) < std::tie(b.bucket, b.f1, b.f2);
    });
    // Two keys with equal bucket, f1 and f2 hashes land on one slot under every displacement, so
    // this seed cannot work.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) continue;

    std::vector<std::size_t> slot_of_key(n);
    if (auto displacements = place_buckets(hashes, buckets, slot_of_key)) {
      return Layout{seed, std::move(*displacements), std::move(slot_of_key)};
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> plain, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  std::vector<std::uint8_t> out(size);
  // A window no larger than the file keeps the decoder's ring buffer small.
  int window_bits = BROTLI_MIN_WINDOW_BITS;
  while (window_bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << window_bits) - 16 < plain.size()) ++window_bits;
  // window_bits is the smallest size with 2^bits − 16 ≥ the input length: 1000 bytes stop at 10
  // (1008), 5000 bytes at 13 (8176).
  if (!BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                             out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  // size now holds the real compressed length.
  out.resize(size);
  return out;
}

OwnedAssetTable::OwnedAssetTable(std::vector<PlainFile> files, int quality) {
  std::vector<std::string> keys;
  for (const PlainFile& f : files) keys.push_back(f.key);
  auto layout = find_layout(keys);
  // find_layout also returns nothing when no seed within the attempts works; that case throws here
  // too.
  if (!layout) throw std::invalid_argument("asset keys repeat");
  layout_ = std::move(*layout);
  keys_.resize(files.size());
  streams_.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    // slot_of_key maps each input index to its slot, so keys_ and streams_ end up in slot order.
    const std::size_t slot = layout_.slot_of_key[i];
    keys_[slot] = files[i].key;
    streams_[slot] = brotli_compress(files[i].bytes, quality);
  }
  refresh_entries();
}

void OwnedAssetTable::refresh_entries() {
  entries_.clear();
  for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], streams_[i]});
}

// The third argument, which the generator fills with script digests, is empty here.
config::AssetTable OwnedAssetTable::view() const noexcept {
  return config::AssetTable({layout_.seed, layout_.displacements}, entries_, {}, {});
}

std::size_t OwnedAssetTable::slot_of(const std::string& key) const {
  const auto it = std::find(keys_.begin(), keys_.end(), key);
  if (it == keys_.end()) throw std::out_of_range("no asset " + key);
  return static_cast<std::size_t>(it - keys_.begin());
}

std::span<const std::uint8_t> OwnedAssetTable::stored(const std::string& key) const {
  return streams_[slot_of(key)];
}

void OwnedAssetTable::set_stored(const std::string& key, std::vector<std::uint8_t> stream) {
  // entries_ is rebuilt so that the view reflects the new stream.
  streams_[slot_of(key)] = std::move(stream);
  refresh_entries();
}

}  // namespace tindrel::assetgen
