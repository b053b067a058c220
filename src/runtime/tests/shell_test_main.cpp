// Runs the shell's tests with data and cache folders of their own, so that
// tests running side by side never share what the web views write.
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <string>

#include "tindrel/config/glib_ptr.hpp"

namespace {

void remove_tree(const std::string& path) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      const tindrel::GDirPtr owned(dir);
      while (const char* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
    }
  }
  g_remove(path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tindrel::GCharPtr home(g_dir_make_tmp("tindrel-shell-XXXXXX", nullptr));
  if (!home) return 2;
  const std::string root = home.get();
  g_setenv("XDG_DATA_HOME", (root + "/data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), TRUE);
  const int status = RUN_ALL_TESTS();
  remove_tree(root);
  return status;
}
