#include "services/path_scope.hpp"

#include <cstdlib>
#include <memory>
#include <optional>

#include <glib.h>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime::services {

namespace {
struct FreeWithFree {
  void operator()(char* p) const noexcept { std::free(p); }
};

// The real path of an existing file or folder, or nothing.
std::optional<std::string> resolved(const std::string& path) {
  std::unique_ptr<char, FreeWithFree> real(::realpath(path.c_str(), nullptr));
  if (!real) return std::nullopt;
  return std::string(real.get());
}
}  // namespace

std::string canonical_path(std::string_view path) {
  const GCharPtr folded(g_canonicalize_filename(std::string(path).c_str(), nullptr));
  const std::string lexical(folded.get());
  if (auto real = resolved(lexical)) return *real;
  // A file that does not exist yet: resolve its folder and keep its name.
  const GCharPtr folder(g_path_get_dirname(lexical.c_str()));
  const GCharPtr name(g_path_get_basename(lexical.c_str()));
  if (auto real_folder = resolved(folder.get())) {
    const GCharPtr joined(g_build_filename(real_folder->c_str(), name.get(), nullptr));
    return joined.get();
  }
  return lexical;
}

void PathScope::allow(std::string_view path) {
  std::string canonical = canonical_path(path);
  const std::lock_guard lock(mutex_);
  paths_.insert(std::move(canonical));
}

bool PathScope::holds(std::string_view canonical) const {
  const std::lock_guard lock(mutex_);
  return paths_.contains(canonical);
}

}  // namespace tindrel::runtime::services
