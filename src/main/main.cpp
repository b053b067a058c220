// tindrel-studio: the desktop pixel-art editor. Registers the native services,
// builds the application context, then gives the main thread to the event loop.
#include <gdk/gdk.h>
#include <glib.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "program.hpp"
#include "startup.hpp"
#include "tindrel/config/settings.hpp"

namespace {

constexpr std::string_view display_failure = "Failed to initialize gtk backend!";

int start() {
  using namespace tindrel;
  // A desktop pairs a window with its desktop entry, and so with its icon and name, by the
  // window's Wayland app id or its X11 class, which GTK takes from the program's names.
  // Both are the application identifier, which names the entry too. The program name is
  // set before GTK starts, which would otherwise name the program after its file.
  const std::string identifier(config::settings::app_identifier);
  g_set_prgname(identifier.c_str());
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
  // After GTK starts, which sets the class from the program name (capitalised), and before
  // the first window, which takes it.
  gdk_set_program_class(identifier.c_str());
  return app.value()->run([](runtime::App&, runtime::RunEvent) {});
}

}  // namespace

int main() { return start(); }
