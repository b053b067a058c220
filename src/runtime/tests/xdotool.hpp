// Real keyboard and pointer input for desktop tests, through xdotool.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tindrel/config/glib_ptr.hpp"

namespace tindrel::testing {

// Runs `xdotool args...` and waits for it; the X server queues the input for
// the windows, which see it on their next main-loop iterations.
inline void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  gint status = 0;
  GError* raw_error = nullptr;
  const gboolean spawned = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                        nullptr, nullptr, &status, &raw_error);
  GErrorPtr error(raw_error);
  ASSERT_TRUE(spawned) << error->message;
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "xdotool " << args[1] << " failed";
}

}  // namespace tindrel::testing
