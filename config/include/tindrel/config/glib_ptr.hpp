#pragma once
// Owning pointers for GLib values: each frees its value with the function GLib pairs with it,
// on every path out of a scope.

#include <glib.h>

#include <memory>

namespace tindrel {

template <auto Free>
struct GLibFree {
  template <typename T>
  void operator()(T* value) const noexcept {
    Free(value);
  }
};

template <typename T, auto Free>
using GLibPtr = std::unique_ptr<T, GLibFree<Free>>;

using GCharPtr = GLibPtr<gchar, g_free>;
using GErrorPtr = GLibPtr<GError, g_error_free>;
using GUriPtr = GLibPtr<GUri, g_uri_unref>;
using GDirPtr = GLibPtr<GDir, g_dir_close>;
using GChecksumPtr = GLibPtr<GChecksum, g_checksum_free>;

}  // namespace tindrel
