// The worker pool when the system refuses it a thread, and the release of
// shared GObjects on the main loop. A program of its own: it stands in for the
// C library's thread start.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "shell/main_loop.hpp"

namespace {

// How many of the next thread starts fail as they do when the system has no
// thread left to give.
std::atomic<int> refused_thread_starts{0};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  int left = refused_thread_starts.load();
  while (left > 0) {
    if (refused_thread_starts.compare_exchange_weak(left, left - 1)) return EAGAIN;
  }
  return create(thread, attributes, start, argument);
}

namespace tindrel::runtime {
namespace {

constexpr std::chrono::seconds patience{30};

// Whether the pool started a thread for the first task, and whether it may
// start one for the second.
struct Row {
  const char* what;
  int refused_before_first;
  int refused_before_second;
};

TEST(WorkerPool, ATaskWhoseThreadCannotStartRunsOnceLater) {
  const Row rows[] = {
      {"the next push starts a thread", 1, 0},
      {"no push starts one: the wait does", 1, 1000000},
  };
  // No thread of an earlier pool is kept for reuse: each pool starts its own.
  g_thread_pool_set_max_unused_threads(0);
  for (const Row& row : rows) {
    g_thread_pool_stop_unused_threads();
    WorkerPool pool(2);
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    refused_thread_starts = row.refused_before_first;
    pool.push([&] { ++first; });
    refused_thread_starts = row.refused_before_second;
    pool.push([&] { ++second; });
    refused_thread_starts = 0;
    EXPECT_EQ(pool.wait_until_idle(patience), 0u) << row.what;
    EXPECT_EQ(first.load(), 1) << row.what;
    EXPECT_EQ(second.load(), 1) << row.what;
  }
}

TEST(WorkerPool, TheWaitIsBoundedAndCountsWhatIsLeft) {
  WorkerPool pool(2);
  std::atomic<bool> release{false};
  pool.push([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  pool.push([] {});
  EXPECT_EQ(pool.wait_until_idle(std::chrono::milliseconds(100)), 1u);
  release = true;
  EXPECT_EQ(pool.wait_until_idle(patience), 0u);
}

// Once abandoned, a pool runs none of the tasks still waiting for a thread:
// each is destroyed unrun, while the task already running finishes.
TEST(WorkerPool, AnAbandonedPoolRunsNoTaskThatHadNotStarted) {
  WorkerPool pool(1);
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::atomic<bool> first_finished{false};
  std::atomic<int> later_ran{0};
  const auto later_held = std::make_shared<int>(0);
  pool.push([&] {
    started = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    first_finished = true;
  });
  for (int i = 0; i < 3; ++i) pool.push([&later_ran, later_held] { ++later_ran; });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  pool.abandon();
  release = true;
  EXPECT_EQ(pool.wait_until_idle(patience), 0u);
  EXPECT_TRUE(first_finished);
  EXPECT_EQ(later_ran.load(), 0);
  EXPECT_EQ(later_held.use_count(), 1) << "the tasks not run are destroyed";
}

// The last reference that a worker lets go of drops on the main loop.
TEST(ReleaseOnMain, TheLastReferenceDropsOnTheMainThread) {
  struct Seen {
    std::thread::id thread;
    bool gone = false;
  } seen;
  auto shared = shared_released_on_main(g_memory_input_stream_new());
  g_object_weak_ref(G_OBJECT(shared.get()), +[](gpointer data, GObject*) {
    auto* out = static_cast<Seen*>(data);
    out->thread = std::this_thread::get_id();
    out->gone = true;
  }, &seen);
  std::thread worker([held = std::move(shared)]() mutable { held.reset(); });
  worker.join();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!seen.gone && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(seen.gone);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace tindrel::runtime
