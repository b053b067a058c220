#include "shell/main_loop.hpp"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::runtime {

namespace {

using Task = std::function<void()>;

gboolean run_posted(gpointer data) {
  guarded("a task on the main loop", *static_cast<Task*>(data));
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

void guarded(const char* where, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    g_warning("%s failed: %s", where, e.what());
  } catch (...) {
    g_warning("%s failed", where);
  }
}

void post_to_main(std::function<void()> task) {
  // Always queued, never run in place: a caller on the main thread has returned
  // before the task starts.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Task(std::move(task)), delete_task);
}

void WorkerPool::run_pooled(gpointer data, gpointer pool) {
  {
    const std::unique_ptr<Task> task(static_cast<Task*>(data));
    guarded("a task on a worker thread", *task);
  }
  static_cast<WorkerPool*>(pool)->task_done();
}

void WorkerPool::task_done() {
  const std::lock_guard lock(mutex_);
  if (--unfinished_ == 0) idle_.notify_all();
}

WorkerPool::WorkerPool(int threads) {
  GError* raw_error = nullptr;
  pool_ = g_thread_pool_new(run_pooled, this, threads, FALSE, &raw_error);
  const GErrorPtr error(raw_error);
  if (!pool_) {
    throw std::runtime_error(std::string("cannot start the worker threads: ") +
                             (error ? error->message : "unknown error"));
  }
}

WorkerPool::~WorkerPool() { g_thread_pool_free(pool_, FALSE, TRUE); }

void WorkerPool::push(std::function<void()> task) {
  auto* owned = new Task(std::move(task));
  {
    const std::lock_guard lock(mutex_);
    ++unfinished_;
  }
  GError* raw_error = nullptr;
  if (!g_thread_pool_push(pool_, owned, &raw_error)) {
    // Without a thread the task still runs, here, rather than being lost.
    const GErrorPtr error(raw_error);
    run_pooled(owned, this);
  }
}

void WorkerPool::wait_until_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return unfinished_ == 0; });
}

}  // namespace tindrel::runtime
