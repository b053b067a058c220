/*
 * Fills a buffer from getrandom, retrying on EINTR and going on after short reads, then writes
 * each byte as two lower-case hex digits: 0x3f becomes "3f", so the result is twice as long as
 * `bytes`.
 */
#include "shell/secure_key.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace tindrel::runtime {

std::string secure_random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    const ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "cannot read the system's random source");
    }
    // getrandom may return fewer bytes than asked; the loop reads until the buffer is full.
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes * 2);
  for (unsigned char b : buffer) {
    hex += digits[b >> 4];
    hex += digits[b & 0x0f];
  }
  return hex;
}

}  // namespace tindrel::runtime
