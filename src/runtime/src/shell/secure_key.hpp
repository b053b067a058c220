// A key for this run of the program, drawn from the system's secure source.
#pragma once

#include <cstddef>
#include <string>

namespace tindrel::runtime {

// `bytes` random bytes from the kernel's secure generator, as lower-case hex.
// Throws std::system_error when the generator cannot be read.
std::string secure_random_hex(std::size_t bytes);

}  // namespace tindrel::runtime
