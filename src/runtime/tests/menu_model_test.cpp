// Reading accelerator texts and building menus, without any window.
#include <gtest/gtest.h>

#include "tindrel/runtime/menu.hpp"

namespace tindrel::runtime {
namespace {

// Each case pairs a text with what read_accelerator must answer; std::nullopt means the text gives
// no accelerator, which is not treated as an error.
struct ReadCase {
  std::string_view text;
  std::optional<Accelerator> expected;
};

// The readable cases show that modifiers match in any letter case and either order, spaces around
// parts are ignored, the key letter comes back lowercase ("Shift+A" gives 'a'), and a lone "-" is
// a key while a lone "+" is not. The unreadable ones cover a missing key, two keys, a modifier
// after the key, Alt, named keys such as F5, non-ASCII letters and some symbols.
TEST(AcceleratorReader, ReadsModifiersAndOneKeyOrNothing) {
  const ReadCase cases[] = {
      {"Ctrl+N", Accelerator{'n', true, false}},
      {"Ctrl+Shift+S", Accelerator{'s', true, true}},
      {"shift+CTRL+z", Accelerator{'z', true, true}},
      {" Ctrl + g ", Accelerator{'g', true, false}},
      {"-", Accelerator{'-', false, false}},
      {"Ctrl+=", Accelerator{'=', true, false}},
      {"Ctrl+-", Accelerator{'-', true, false}},
      {"Shift+A", Accelerator{'a', false, true}},
      {"d", Accelerator{'d', false, false}},
      // unreadable: no accelerator, never an error
      {"+", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"+S", std::nullopt},
      {"Ctrl++S", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Ctrl", std::nullopt},
      {"Ctrl+Shift", std::nullopt},
      {"Ctrl+S+X", std::nullopt},
      {"S+Ctrl", std::nullopt},
      {"Alt+S", std::nullopt},
      {"Ctrl+F5", std::nullopt},
      {"Ctrl+é", std::nullopt},
      {"Ctrl+*", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    // Every case is checked from this one line, so the streamed text is what names the case that
    // failed.
    EXPECT_EQ(read_accelerator(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

// "+" is unreadable in the table above, yet the item is still made, just without an accelerator.
TEST(MenuModel, AnUnreadableAcceleratorStillMakesTheItem) {
  auto item = make_menu_item("zoom_in", "Zoom In", true, "+");
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(item->id(), "zoom_in");
  EXPECT_EQ(item->label(), "Zoom In");
  EXPECT_FALSE(item->accelerator().has_value());
}

// Empty ids and labels are refused for items, quit items and submenus. A bar whose top-level entry
// is a plain item rather than a submenu is also refused.
TEST(MenuModel, RefusesEntriesThatCannotBeShownOrReported) {
  EXPECT_FALSE(make_menu_item("", "New", true).ok());
  EXPECT_FALSE(make_menu_item("new", "", true).ok());
  EXPECT_FALSE(make_quit_item("").ok());
  EXPECT_FALSE(make_submenu("", true, {}).ok());

  std::vector<MenuEntry> not_a_submenu;
  not_a_submenu.push_back(make_menu_item("new", "New", true).value());
  EXPECT_FALSE(make_menu_bar(std::move(not_a_submenu)).ok());
}

// "save" is used once directly in File and once inside the nested "More" submenu, so the duplicate
// check must walk the whole tree, and its message must name the repeated id.
TEST(MenuModel, TwoItemsWithOneIdAnywhereInTheBarAreRefused) {
  std::vector<MenuEntry> inner;
  inner.push_back(make_menu_item("save", "Save copy", true).value());
  std::vector<MenuEntry> file;
  file.push_back(make_menu_item("save", "Save", true).value());
  file.push_back(make_submenu("More", true, std::move(inner)).value());
  std::vector<MenuEntry> bar;
  bar.push_back(make_submenu("File", true, std::move(file)).value());
  auto made = make_menu_bar(std::move(bar));
  ASSERT_FALSE(made.ok());
  EXPECT_NE(made.error().message.find("save"), std::string::npos) << made.error().message;
}

}  // namespace
}  // namespace tindrel::runtime
