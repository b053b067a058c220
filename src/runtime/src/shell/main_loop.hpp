// Work handed between the main loop and the worker threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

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

  // Returns once every task pushed so far has finished.
  void wait_until_idle();

 private:
  static void run_pooled(gpointer data, gpointer pool);
  void task_done();

  GThreadPool* pool_ = nullptr;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t unfinished_ = 0;
};

// Calls `body`, turning any exception into a warning: for code that GLib, GTK
// or WebKit calls, where nothing may unwind.
void guarded(const char* where, const std::function<void()>& body) noexcept;

}  // namespace tindrel::runtime
