// Work handed between the main loop and the worker threads.
#pragma once

#include <functional>

#include <glib.h>

namespace tindrel::runtime {

// Runs `task` on the default main context, from any thread. An exception that
// escapes `task` is caught and logged rather than unwinding into GLib.
void post_to_main(std::function<void()> task);

// A pool of worker threads for service commands. Destroying it waits for the
// tasks already queued.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void push(std::function<void()> task);

 private:
  GThreadPool* pool_ = nullptr;
};

// Calls `body`, turning any exception into a warning: for code that GLib, GTK
// or WebKit calls, where nothing may unwind.
void guarded(const char* where, const std::function<void()>& body) noexcept;

}  // namespace tindrel::runtime
