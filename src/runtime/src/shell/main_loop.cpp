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

void run_pooled(gpointer data, gpointer) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  guarded("a task on a worker thread", *task);
}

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

WorkerPool::WorkerPool(int threads) {
  GError* raw_error = nullptr;
  pool_ = g_thread_pool_new(run_pooled, nullptr, threads, FALSE, &raw_error);
  const GErrorPtr error(raw_error);
  if (!pool_) {
    throw std::runtime_error(std::string("cannot start the worker threads: ") +
                             (error ? error->message : "unknown error"));
  }
}

WorkerPool::~WorkerPool() { g_thread_pool_free(pool_, FALSE, TRUE); }

void WorkerPool::push(std::function<void()> task) {
  auto* owned = new Task(std::move(task));
  GError* raw_error = nullptr;
  if (!g_thread_pool_push(pool_, owned, &raw_error)) {
    // Without a thread the task still runs, here, rather than being lost.
    const GErrorPtr error(raw_error);
    std::unique_ptr<Task> task_here(owned);
    guarded("a task on the calling thread", *task_here);
  }
}

}  // namespace tindrel::runtime
