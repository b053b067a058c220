// File access: writes bytes to, and reads whole files from, the paths that a
// dialog returned in this run, and no others.
#pragma once

#include <cstddef>
#include <string_view>

#include "services/path_scope.hpp"
#include "tindrel/config/result.hpp"
#include "tindrel/runtime/service.hpp"

namespace tindrel::runtime::services {

// Larger files are refused rather than read into memory.
inline constexpr std::size_t read_limit = 64 * 1024 * 1024;

using config::Result;

class FileAccessService final : public NativeService {
 public:
  config::Service kind() const noexcept override { return config::Service::file_access; }
  void handle(CommandRequest request, Responder respond) override;

  // From now on `path` may be written and read.
  void allow(std::string_view path) { scope_.allow(path); }

 private:
  Reply write_bytes(const CommandRequest& request) const;
  Reply read_text(const CommandRequest& request) const;
  // The path as the scope resolves it, or the refusal that names it.
  Result<std::string> admitted_path(const std::string& path) const;

  PathScope scope_;
};

}  // namespace tindrel::runtime::services
