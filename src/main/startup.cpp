// The thread on which the application context is built.
#include "startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace tindrel::shell {
namespace {

// Holds `body` by reference; that works because run_on_thread_with_stack joins the thread before
// it returns, so `start` and the function it refers to outlive the thread that reads them.
struct ThreadStart {
  const char* name;
  std::function<void()>& body;
};

void* run_body(void* data) {
  auto* start = static_cast<ThreadStart*>(data);
  pthread_setname_np(pthread_self(), start->name);  // for debuggers only; failure is harmless
  start->body();
  return nullptr;
}

// The size is given in whole MiB and rounds down: context_thread_stack gives "8MiB", and 1 << 60
// bytes gives "1099511627776MiB".
std::string thread_failure(std::size_t stack_bytes, int code) {
  return "unable to create thread with " + std::to_string(stack_bytes / (1024 * 1024)) +
         "MiB stack: " + std::strerror(code);
}

}  // namespace

Result<Done> run_on_thread_with_stack(std::size_t stack_bytes, const char* name, std::function<void()> body) {
  pthread_attr_t attributes;
  if (const int code = pthread_attr_init(&attributes)) return config::fail(Error{thread_failure(stack_bytes, code)});
  // A failure to set the size is kept in `code`, so pthread_create is skipped and the error is
  // reported below with the same message as a failed create.
  int code = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  ThreadStart start{name, body};
  if (code == 0) code = pthread_create(&thread, &attributes, &run_body, &start);
  // The attributes are destroyed before `code` is checked, so they are released on the failure
  // path as well as the success path.
  pthread_attr_destroy(&attributes);
  if (code != 0) return config::fail(Error{thread_failure(stack_bytes, code)});
  // The join makes the call synchronous, which keeps the caller's reference captures valid while
  // the body runs.
  pthread_join(thread, nullptr);
  return Done{};
}

Result<config::AppContext, ContextFailure> build_context_on_thread(config::AssetTable assets) {
  std::optional<config::AppContext> context;
  std::string failure;
  auto started = run_on_thread_with_stack(context_thread_stack, "ctx-creation", [&] {
    // Nothing may unwind out of the thread's start routine.
    try {
      context.emplace(config::build_app_context(std::move(assets)));
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown failure";
    }
  });
  // Only a thread that never started gets thread_not_started; main prints that message as it
  // stands.
  if (!started) return config::fail(ContextFailure{true, std::move(started).error().message});
  // With no context, the body threw, and `failure` holds what() or "unknown failure".
  if (!context) return config::fail(ContextFailure{false, std::move(failure)});
  return std::move(*context);
}

}  // namespace tindrel::shell
