// The paths that file access accepts: those a dialog returned in this run.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tindrel::runtime::services {

// `path` made absolute (against the working folder), with "." and ".." folded
// and symbolic links resolved as far as the path exists, so that two spellings
// of one file compare equal.
std::string canonical_path(std::string_view path);

// A set of canonical paths, shared between threads.
class PathScope {
 public:
  void allow(std::string_view path);
  // Whether `canonical`, a path that canonical_path gave, is in the set.
  bool holds(std::string_view canonical) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> paths_;
};

}  // namespace tindrel::runtime::services
