// tindrel-studio: the desktop pixel-art editor. Registers the native services,
// builds the application context, then gives the main thread to the event loop.
#include <cstdio>
#include <string_view>

#include "program.hpp"
#include "startup.hpp"

namespace {

constexpr std::string_view display_failure = "Failed to initialize gtk backend!";

int start() {
  using namespace tindrel;
  runtime::AppBuilder builder = shell::program_builder();

  auto context = shell::build_context_on_thread(config::embedded_asset_table());
  if (!context) {
    const shell::ContextFailure& failure = context.error();
    if (failure.thread_not_started) {
      std::fprintf(stderr, "%s\n", failure.message.c_str());
    } else {
      std::fprintf(stderr, "tindrel-studio: the application context failed while it was being created: %s\n",
                   failure.message.c_str());
    }
    return 101;
  }

  auto app = std::move(builder).build(std::move(context).value());
  if (!app) {
    const std::string& message = app.error().message;
    if (std::string_view(message).starts_with(display_failure)) {
      std::fprintf(stderr, "%s\n", message.c_str());
    } else {
      std::fprintf(stderr, "tindrel-studio: error while running the application: %s\n", message.c_str());
    }
    return 101;
  }
  return app.value()->run([](runtime::App&, runtime::RunEvent) {});
}

}  // namespace

int main() { return start(); }
