// Work handed between the main loop and the worker threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <glib.h>

namespace tindrel::runtime {

// Runs `task` on the default main context, from any thread. An exception that
// escapes `task` is caught and logged rather than unwinding into GLib.
void post_to_main(std::function<void()> task);

// Drops one reference of the GObject `object` in a later turn of the main loop,
// whichever thread lets go of it: GTK and WebKit objects are released on the
// main thread only. Never throws.
void unref_on_main(gpointer object) noexcept;

// Shares one reference of `object` (already owned by the caller) between
// threads; the last holder to let go hands it to unref_on_main.
template <typename T>
std::shared_ptr<T> shared_released_on_main(T* object) {
  return std::shared_ptr<T>(object, [](T* held) {
    if (held) unref_on_main(held);
  });
}

// A pool of worker threads for service commands. Destroying it waits for the
// tasks already queued: destroy it only once wait_until_idle has answered 0.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; it runs exactly once, on a thread of the pool. When no new
  // thread can be started for it, it waits for one that is free or can be
  // started later.
  void push(std::function<void()> task);

  // Waits until every task pushed so far has finished, or `bound` has passed;
  // answers how many tasks are still unfinished.
  std::size_t wait_until_idle(std::chrono::milliseconds bound);

  // From now on tasks that have not started never do: each is destroyed
  // unrun as a thread takes it. Tasks already running finish.
  void abandon() noexcept { abandoned_ = true; }

 private:
  static void run_pooled(gpointer data, gpointer pool);
  void task_done();
  void start_threads_for_waiting_tasks();

  GThreadPool* pool_ = nullptr;
  int threads_ = 0;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t unfinished_ = 0;
  std::atomic<bool> abandoned_{false};
};

// Writes `text` as one line on standard error, after the program's name.
void say_on_stderr(const std::string& text);

// Calls `body`, turning any exception into a warning: for code that GLib, GTK
// or WebKit calls, where nothing may unwind.
void guarded(const char* where, const std::function<void()>& body) noexcept;

}  // namespace tindrel::runtime
