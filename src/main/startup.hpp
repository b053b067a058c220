// Start-up steps of the program that run before the event loop.
#pragma once

#include <cstddef>
#include <functional>

#include "tindrel/config/app_context.hpp"
#include "tindrel/runtime/app.hpp"

namespace tindrel::shell {

using runtime::Done;
using runtime::Error;
using runtime::Result;

// The stack of the thread that builds the context. The build itself needs little stack
// and does not recurse; 8 MiB is the size the thread is given and its failure message names.
inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Runs `body` on a new thread named `name` with a stack of `stack_bytes` and
// waits for it. Fails with "unable to create thread with <n>MiB stack: <reason>"
// when the thread cannot be started.
Result<Done> run_on_thread_with_stack(std::size_t stack_bytes, const char* name, std::function<void()> body);

// What context_creation_thread hands back.
struct ContextFailure {
  bool thread_not_started = false;  // else the build itself failed
  std::string message;
};

// Builds the application context from `assets` on context_creation_thread.
Result<config::AppContext, ContextFailure> build_context_on_thread(config::AssetTable assets);

}  // namespace tindrel::shell
