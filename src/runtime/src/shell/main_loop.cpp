#include "shell/main_loop.hpp"

#include <glib-object.h>

#include <algorithm>
#include <cstdio>
#include <exception>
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

gboolean unref_posted(gpointer object) {
  g_object_unref(object);
  return G_SOURCE_REMOVE;
}

// How often a wait for idle workers looks whether a task is stranded without a thread.
constexpr std::chrono::milliseconds idle_check{50};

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

void say_on_stderr(const std::string& text) {
  const char* program = g_get_prgname();
  std::fprintf(stderr, "%s: %s\n", program ? program : "the program", text.c_str());
  std::fflush(stderr);
}

void post_to_main(std::function<void()> task) {
  // Always queued, never run in place: a caller on the main thread has returned
  // before the task starts.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new Task(std::move(task)), delete_task);
}

void unref_on_main(gpointer object) noexcept {
  // A plain GLib source: nothing here can throw, and GLib ends the program
  // rather than fail to allocate.
  g_idle_add_full(G_PRIORITY_DEFAULT, unref_posted, object, nullptr);
}

void WorkerPool::run_pooled(gpointer data, gpointer pool) {
  auto* self = static_cast<WorkerPool*>(pool);
  {
    const std::unique_ptr<Task> task(static_cast<Task*>(data));
    if (!self->abandoned_) guarded("a task on a worker thread", *task);
  }
  self->task_done();
}

void WorkerPool::task_done() {
  const std::lock_guard lock(mutex_);
  if (--unfinished_ == 0) idle_.notify_all();
}

WorkerPool::WorkerPool(int threads) : threads_(threads) {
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
  auto owned = std::make_unique<Task>(std::move(task));
  {
    const std::lock_guard lock(mutex_);
    ++unfinished_;
  }
  GError* raw_error = nullptr;
  // GLib queues the task even when it cannot start a thread for it; the queue
  // owns it from here on, and it runs once a thread of the pool takes it.
  const gboolean started = g_thread_pool_push(pool_, owned.release(), &raw_error);
  const GErrorPtr error(raw_error);
  if (!started) {
    g_warning("no worker thread could be started (%s); the command waits for one",
              error ? error->message : "no reason given");
  }
}

void WorkerPool::start_threads_for_waiting_tasks() {
  // A task queued while the pool had no thread at all would wait for the next
  // push; asking again for the pool's threads starts one for it.
  if (g_thread_pool_get_num_threads(pool_) != 0 || g_thread_pool_unprocessed(pool_) == 0) return;
  GError* raw_error = nullptr;
  g_thread_pool_set_max_threads(pool_, threads_, &raw_error);
  const GErrorPtr error(raw_error);
}

std::size_t WorkerPool::wait_until_idle(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::unique_lock lock(mutex_);
  while (unfinished_ != 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    idle_.wait_until(lock, std::min(deadline, now + idle_check), [this] { return unfinished_ == 0; });
    if (unfinished_ == 0) break;
    lock.unlock();
    start_threads_for_waiting_tasks();
    lock.lock();
  }
  return unfinished_;
}

}  // namespace tindrel::runtime
