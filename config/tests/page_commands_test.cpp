// The shell commands that the page's service modules send, against the command allow-list:
// renaming a command on either side breaks the desktop program, and this test.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support.hpp"
#include "tindrel/config/app_capability.hpp"
#include "tindrel/config/capability.hpp"

namespace {

using namespace tindrel::config;
using namespace tindrel::testing;

// Every command name passed as the first argument of `invoke` in the service modules.
std::set<std::string> commands_sent_by_page_modules() {
  std::map<std::string, std::string> files;
  list_files(TINDREL_PAGE_SERVICES_DIR, "", files);
  const std::regex call(R"re(\binvoke\s*(?:<[^>]*>)?\s*\(\s*"([^"]+)")re");
  std::set<std::string> sent;
  for (const auto& [key, path] : files) {
    if (!key.ends_with(".ts") || key.ends_with(".test.ts")) continue;
    const auto bytes = read_file(path);
    if (!bytes) continue;
    const std::string source = text_of(*bytes);
    for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
      sent.insert((*it)[1]);
    }
  }
  return sent;
}

TEST(PageCommands, EveryCommandThePageSendsIsAdmittedForTheMainWindow) {
  const CommandCheck check(permission_catalogs, app_allow_list, app_deny_list);
  const auto sent = commands_sent_by_page_modules();
  ASSERT_FALSE(sent.empty()) << "no invoke(\"...\") found in " << TINDREL_PAGE_SERVICES_DIR;
  for (const std::string& command : sent) {
    const auto verdict = check.check(command, "main", "main", PageOrigin::own_page());
    EXPECT_TRUE(verdict.ok()) << command << ": " << verdict.error().message;
  }
}

TEST(PageCommands, EveryListedCommandIsSentByAPageModule) {
  const auto sent = commands_sent_by_page_modules();
  std::set<std::string> unsent;
  for (std::string_view command : app_allow_list.commands()) {
    // The link hand-off script of the processes service sends this one, not a page module.
    if (command == "process_open_link") continue;
    if (!sent.contains(std::string(command))) unsent.emplace(command);
  }
  EXPECT_EQ(unsent, std::set<std::string>{});
}

}  // namespace
