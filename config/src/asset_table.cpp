#include "tindrel/config/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace tindrel::config {

namespace {
constexpr std::size_t stream_buffer_size = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

// The decoder's working memory (its state, tables and ring buffer), kept per
// thread from one call to the next. The decoder asks for the same few blocks on
// every call, and fresh pages from the system cost more than decoding the page
// script itself. Only memory is kept here, never any decompressed content.
class DecoderMemory {
 public:
  DecoderMemory() = default;
  DecoderMemory(const DecoderMemory&) = delete;
  DecoderMemory& operator=(const DecoderMemory&) = delete;
  ~DecoderMemory() {
    for (const Block& b : blocks_) std::free(b.memory);
  }

  static void* allocate(void* opaque, std::size_t size) noexcept {
    return static_cast<DecoderMemory*>(opaque)->take(size);
  }
  static void release(void* opaque, void* memory) noexcept {
    if (memory != nullptr) static_cast<DecoderMemory*>(opaque)->give_back(memory);
  }

 private:
  struct Block {
    void* memory;
    std::size_t size;
    bool in_use;
  };
  static constexpr std::size_t kept_limit = std::size_t{4} << 20;

  void* take(std::size_t size) noexcept {
    Block* best = nullptr;
    for (Block& b : blocks_) {
      if (!b.in_use && b.size >= size && b.size <= 2 * size + 64 && (best == nullptr || b.size < best->size)) {
        best = &b;
      }
    }
    if (best != nullptr) {
      best->in_use = true;
      return best->memory;
    }
    void* memory = std::malloc(size);
    if (memory != nullptr && kept_ + size <= kept_limit) {
      try {
        blocks_.push_back({memory, size, true});
        kept_ += size;
      } catch (...) {
        // Not kept: it goes back to the system when released.
      }
    }
    return memory;
  }

  void give_back(void* memory) noexcept {
    for (Block& b : blocks_) {
      if (b.memory == memory) {
        b.in_use = false;
        return;
      }
    }
    std::free(memory);
  }

  std::vector<Block> blocks_;
  std::size_t kept_ = 0;
};

thread_local DecoderMemory decoder_memory;
}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(&DecoderMemory::allocate, &DecoderMemory::release, &decoder_memory));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> plain;
  plain.reserve(stream.size());
  std::array<std::uint8_t, stream_buffer_size> out_buffer;

  std::size_t consumed = 0;
  // The decoder reads at most one input buffer's worth at a time.
  std::size_t available_in = 0;
  const std::uint8_t* next_in = nullptr;
  for (;;) {
    if (available_in == 0 && consumed < stream.size()) {
      const std::size_t chunk = std::min(stream_buffer_size, stream.size() - consumed);
      next_in = stream.data() + consumed;
      available_in = chunk;
      consumed += chunk;
    }
    std::size_t available_out = out_buffer.size();
    std::uint8_t* next_out = out_buffer.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    plain.insert(plain.end(), out_buffer.data(), next_out);

    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
  if (entries_.empty() || layout_.displacements.empty()) return nullptr;
  const std::size_t slot =
      slot_of(hash_key(layout_.seed, key), layout_.displacements, entries_.size());
  const AssetEntry& entry = entries_[slot];
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (entry == nullptr) return std::nullopt;
  return brotli_decompress(entry->compressed);
}

}  // namespace tindrel::config
