// The hash and slot rule of the asset table. The generator searches a seed and
// one displacement pair per bucket so that every key gets a slot of its own;
// a lookup then costs one pass over the key's bytes and one comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tindrel::config {

struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// Three values drawn from one hash of the key: `bucket` picks the displacement
// pair, `f1` and `f2` place the key inside the table.
struct KeyHash {
  std::uint32_t bucket = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
  friend constexpr bool operator==(const KeyHash&, const KeyHash&) = default;
};

namespace detail {
constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}
}  // namespace detail

constexpr KeyHash hash_key(std::uint64_t seed, std::string_view key) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ detail::mix64(seed + 0x9e3779b97f4a7c15ULL);
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = detail::mix64(h);
  const std::uint64_t b = detail::mix64(a + 0x9e3779b97f4a7c15ULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b)};
}

// The table's layout: the seed and one displacement pair per bucket.
struct HashLayout {
  std::uint64_t seed = 0;
  std::span<const Displacement> displacements;
};

// The slot of a key whose bucket has displacement `d`.
constexpr std::size_t place(const KeyHash& h, Displacement d, std::size_t slots) noexcept {
  return static_cast<std::size_t>((std::uint64_t{h.f1} * d.d1 + std::uint64_t{d.d2} + std::uint64_t{h.f2}) %
                                  slots);
}

constexpr std::size_t slot_of(const KeyHash& h, std::span<const Displacement> displacements,
                              std::size_t slots) noexcept {
  return place(h, displacements[h.bucket % displacements.size()], slots);
}

}  // namespace tindrel::config
