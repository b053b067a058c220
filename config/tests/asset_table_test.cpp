/*
 * Tests the perfect-hash layout behind the asset table, and AssetTable::get over tables built with
 * OwnedAssetTable. The layout tests recompute each key's slot from the seed and displacements
 * found. The get tests check that keys match byte for byte and that each call returns a fresh
 * buffer. They also check that damaged stored streams read as absent, that four threads can read
 * at once, and that empty tables have nothing.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"
#include "table_builder.hpp"
#include "tindrel/config/asset_table.hpp"

namespace {

using tindrel::assetgen::find_layout;
using tindrel::assetgen::OwnedAssetTable;
using tindrel::assetgen::PlainFile;
using namespace tindrel::testing;

// Builds n keys, and variant changes every one of them; for example, variant 1 with i = 2 gives
// "/assets/file-1-15838.js".
std::vector<std::string> key_set(std::size_t n, unsigned variant) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) {
    keys.push_back("/assets/file-" + std::to_string(variant) + "-" + std::to_string(i * 7919 % 1000003) + ".js");
  }
  return keys;
}

// For each size and variant, the slot recomputed with slot_of must equal the one find_layout
// recorded, and the n keys must land in n different slots.
TEST(PerfectHashLayout, GivesEveryKeyASlotOfItsOwn) {
  for (std::size_t n : {1u, 2u, 3u, 12u, 13u, 64u, 500u}) {
    for (unsigned variant = 0; variant < 3; ++variant) {
      SCOPED_TRACE("keys: " + std::to_string(n) + ", variant " + std::to_string(variant));
      const auto keys = key_set(n, variant);
      const auto layout = find_layout(keys);
      ASSERT_TRUE(layout.has_value());
      std::set<std::size_t> slots;
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t slot =
            tindrel::config::slot_of(tindrel::config::hash_key(layout->seed, keys[i]), layout->displacements, n);
        EXPECT_EQ(slot, layout->slot_of_key[i]);
        slots.insert(slot);
      }
      EXPECT_EQ(slots.size(), n);
    }
  }
}

// Repeated keys cannot each get a slot of their own, so no layout is returned.
TEST(PerfectHashLayout, RefusesRepeatedKeys) {
  const std::vector<std::string> keys{"/a", "/b", "/a"};
  EXPECT_FALSE(find_layout(keys).has_value());
}

OwnedAssetTable sample_table() {
  return OwnedAssetTable({
      {"/index.html", bytes_of("<!doctype html><p>page</p>")},
      {"/big.bin", noise(50000, 7)},
      {"/empty.txt", {}},
      {"/assets/app.js", bytes_of(std::string(20000, 'x'))},
  });
}

TEST(AssetTableGet, ReturnsThePlainBytesOfEveryEntry) {
  const OwnedAssetTable owned = sample_table();
  const auto table = owned.view();
  EXPECT_EQ(table.get("/index.html"), bytes_of("<!doctype html><p>page</p>"));
  EXPECT_EQ(table.get("/big.bin"), noise(50000, 7));  // many 4096-byte rounds in and out
  // An empty entry is present with zero bytes, unlike an absent key.
  EXPECT_EQ(table.get("/empty.txt"), std::vector<std::uint8_t>{});
  EXPECT_EQ(table.get("/assets/app.js"), bytes_of(std::string(20000, 'x')));  // output far larger than input
}

TEST(AssetTableGet, KeysMustMatchByteForByte) {
  const OwnedAssetTable owned = sample_table();
  const auto table = owned.view();
  // A different case, a missing or extra slash, a shorter name and the empty key all miss.
  for (const char* key : {"/Index.html", "index.html", "/index.html/", "/index.htm", "", "/", "/assets/app"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(table.get(key).has_value());
  }
  // The 12-byte view ends in a NUL, so it differs from the 11-byte key.
  EXPECT_FALSE(table.get(std::string_view("/index.html\0", 12)).has_value());
}

TEST(AssetTableGet, DecompressesAnewOnEveryCall) {
  const OwnedAssetTable owned = sample_table();
  const auto table = owned.view();
  auto first = table.get("/big.bin");
  auto second = table.get("/big.bin");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Distinct data pointers show that each call decodes into its own buffer.
  EXPECT_NE(first->data(), second->data());
  (*first)[0] ^= 0xff;  // a caller's changes stay in its own buffer
  EXPECT_EQ(table.get("/big.bin"), second);
}

TEST(AssetTableGet, ADamagedEntryIsAbsent) {
  OwnedAssetTable owned = sample_table();
  // A copy of the stored bytes of /big.bin, which is the base for each damage below.
  const auto good = std::vector<std::uint8_t>(owned.stored("/big.bin").begin(), owned.stored("/big.bin").end());

  struct Damage {
    const char* what;
    std::vector<std::uint8_t> stream;
  };
  std::vector<Damage> damages;
  damages.push_back({"cut short", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}});
  damages.push_back({"empty", {}});
  damages.push_back({"not Brotli at all", bytes_of("this is plain text, not a stream")});
  {
    auto extra = good;
    extra.push_back(0x00);
    damages.push_back({"bytes after the end of the stream", extra});
  }
  {
    // A stream header that promises more than it holds.
    auto flipped = good;
    for (std::size_t i = 0; i < 8; ++i) flipped[i] ^= 0x5a;
    damages.push_back({"garbled header", flipped});
  }
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    owned.set_stored("/big.bin", d.stream);
    EXPECT_FALSE(owned.view().get("/big.bin").has_value());
    // Damage to one entry leaves the others readable.
    EXPECT_TRUE(owned.view().get("/index.html").has_value());
  }
}

// Four threads read the same table for 25 rounds each. Every thread counts mismatches in its own
// slot of failures, so no counter is written by two threads.
TEST(AssetTableGet, ServesManyThreadsAtOnceWithoutLocks) {
  const OwnedAssetTable owned = sample_table();
  const auto table = owned.view();
  const auto big = noise(50000, 7);
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Entries of different sizes in turn, so each thread's decoder memory is reused in new shapes.
        failures[t] += table.get("/big.bin") != big;
        failures[t] += table.get("/index.html") != bytes_of("<!doctype html><p>page</p>");
        failures[t] += table.get("/assets/app.js") != bytes_of(std::string(20000, 'x'));
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(AssetTable, AnEmptyTableHasNothing) {
  const OwnedAssetTable owned({});
  EXPECT_EQ(owned.view().size(), 0u);
  EXPECT_FALSE(owned.view().get("/index.html").has_value());
  // A default-constructed AssetTable also answers every key with no value.
  EXPECT_FALSE(tindrel::config::AssetTable{}.get("/index.html").has_value());
}

}  // namespace
