#pragma once
// Owning pointers for GLib values: each frees its value with the function GLib pairs with it,
// on every path out of a scope.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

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
using GVariantPtr = GLibPtr<GVariant, g_variant_unref>;
using GBytesPtr = GLibPtr<GBytes, g_bytes_unref>;
using GStrvPtr = GLibPtr<gchar*, g_strfreev>;
using GMainLoopPtr = GLibPtr<GMainLoop, g_main_loop_unref>;
using GSourcePtr = GLibPtr<GSource, g_source_unref>;

// One reference to a GObject (or any type derived from it). Take over a
// reference the caller already owns with GObjectPtr<T>(p), add one with retain(p).
template <typename T>
using GObjectPtr = GLibPtr<T, g_object_unref>;

template <typename T>
GObjectPtr<T> retain(T* object) noexcept {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A floating GVariant made ours, so that it is freed like any other.
inline GVariantPtr sink(GVariant* value) noexcept {
  return GVariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

// A signal handler that is disconnected when this goes, unless its object has
// gone first (watched through a weak reference, so either may end first).
class SignalConnection {
 public:
  SignalConnection() noexcept { g_weak_ref_init(&instance_, nullptr); }
  SignalConnection(gpointer instance, gulong handler_id) noexcept : handler_id_(handler_id) {
    g_weak_ref_init(&instance_, instance);
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept : SignalConnection() { swap(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    SignalConnection(std::move(other)).swap(*this);
    return *this;
  }
  ~SignalConnection() {
    disconnect();
    g_weak_ref_clear(&instance_);
  }

  void disconnect() noexcept {
    if (gpointer instance = g_weak_ref_get(&instance_)) {
      if (handler_id_ != 0 && g_signal_handler_is_connected(instance, handler_id_)) {
        g_signal_handler_disconnect(instance, handler_id_);
      }
      g_object_unref(instance);
    }
    g_weak_ref_set(&instance_, nullptr);
    handler_id_ = 0;
  }

 private:
  void swap(SignalConnection& other) noexcept {
    gpointer mine = g_weak_ref_get(&instance_);
    gpointer theirs = g_weak_ref_get(&other.instance_);
    g_weak_ref_set(&instance_, theirs);
    g_weak_ref_set(&other.instance_, mine);
    if (mine) g_object_unref(mine);
    if (theirs) g_object_unref(theirs);
    std::swap(handler_id_, other.handler_id_);
  }

  GWeakRef instance_;
  gulong handler_id_ = 0;
};

// Connects `handler` to `signal` of `instance`, owned by the connection returned.
inline SignalConnection connect_signal(gpointer instance, const char* signal, GCallback handler,
                                       gpointer data) noexcept {
  return SignalConnection(instance, g_signal_connect(instance, signal, handler, data));
}

}  // namespace tindrel
