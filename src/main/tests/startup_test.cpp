// The start-up thread: its stack, its name, and the failure to start it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <thread>

#include "../startup.hpp"

namespace tindrel::shell {
namespace {

// New threads of this process get `stack_bytes` unless they ask for another size, for as
// long as it lives; the old default comes back at its end.
class DefaultThreadStack {
 public:
  explicit DefaultThreadStack(std::size_t stack_bytes) {
    EXPECT_EQ(pthread_getattr_default_np(&saved_), 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    EXPECT_EQ(pthread_setattr_default_np(&attributes), 0);
    pthread_attr_destroy(&attributes);
  }
  ~DefaultThreadStack() {
    pthread_setattr_default_np(&saved_);
    pthread_attr_destroy(&saved_);
  }
  DefaultThreadStack(const DefaultThreadStack&) = delete;
  DefaultThreadStack& operator=(const DefaultThreadStack&) = delete;

 private:
  pthread_attr_t saved_{};
};

// The stack size of the calling thread, as the system reports it.
std::size_t own_stack_size() {
  pthread_attr_t attributes;
  std::size_t stack = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  pthread_attr_getstacksize(&attributes, &stack);
  pthread_attr_destroy(&attributes);
  return stack;
}

TEST(StartupThread, RunsTheBodyOnAThreadWithAnEightMebibyteStackWhateverTheDefault) {
  // The usual default is 8 MiB itself; with others, only a thread that asks gets 8 MiB.
  // Each is more than four times from 8 MiB: a new thread may reuse the stack of an ended
  // one up to four times the size it asks for.
  for (const std::size_t default_stack : {std::size_t{1} << 20, std::size_t{64} << 20}) {
    SCOPED_TRACE(default_stack);
    const DefaultThreadStack other_default(default_stack);
    std::thread([&] { EXPECT_EQ(own_stack_size(), default_stack); }).join();

    std::size_t stack = 0;
    std::array<char, 16> name{};
    std::thread::id runner;
    auto ran = run_on_thread_with_stack(context_thread_stack, "ctx-creation", [&] {
      stack = own_stack_size();
      pthread_getname_np(pthread_self(), name.data(), name.size());
      runner = std::this_thread::get_id();
    });
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(stack, std::size_t{8} * 1024 * 1024);
    EXPECT_STREQ(name.data(), "ctx-creation");
    EXPECT_NE(runner, std::this_thread::get_id());
  }
}

TEST(StartupThread, AThreadThatCannotStartIsReportedWithTheSystemsReason) {
  bool ran_body = false;
  const std::size_t absurd = std::size_t{1} << 60;  // no system maps that much stack
  auto ran = run_on_thread_with_stack(absurd, "too-big", [&] { ran_body = true; });
  ASSERT_FALSE(ran.ok());
  EXPECT_FALSE(ran_body);
  const std::string& message = ran.error().message;
  EXPECT_EQ(message.rfind("unable to create thread with ", 0), 0u) << message;
  const std::size_t colon = message.find("MiB stack: ");
  ASSERT_NE(colon, std::string::npos) << message;
  EXPECT_GT(message.size(), colon + 11) << "the system's reason follows the colon";
}

TEST(StartupThread, BuildsTheContextFromTheEmbeddedPage) {
  auto context = build_context_on_thread(config::embedded_asset_table());
  ASSERT_TRUE(context.ok()) << context.error().message;
  ASSERT_EQ(context->config.app.windows.size(), 1u);
  EXPECT_EQ(context->config.app.windows.front().label, "main");
  ASSERT_TRUE(context->assets);
  EXPECT_NE(context->assets->find("/index.html"), nullptr);
}

}  // namespace
}  // namespace tindrel::shell
