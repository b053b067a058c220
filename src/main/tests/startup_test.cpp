// The start-up thread: its stack, its name, and the failure to start it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <thread>

#include "../startup.hpp"

namespace tindrel::shell {
namespace {

TEST(StartupThread, RunsTheBodyOnAThreadWithTheAskedStackAndName) {
  std::size_t stack = 0;
  std::array<char, 16> name{};
  std::thread::id runner;
  auto ran = run_on_thread_with_stack(context_thread_stack, "ctx-creation", [&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name.data(), name.size());
    runner = std::this_thread::get_id();
  });
  ASSERT_TRUE(ran.ok());
  EXPECT_EQ(stack, std::size_t{8} * 1024 * 1024);
  EXPECT_STREQ(name.data(), "ctx-creation");
  EXPECT_NE(runner, std::this_thread::get_id());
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
