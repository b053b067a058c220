// Dialogs: what the page asks for reaches the chooser or the answering seam,
// chosen paths join the file-access scope, and the real GTK dialogs are shown
// by the main loop without blocking it and answer when the user does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "page_probe.hpp"
#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {
namespace {

using json = nlohmann::json;
using service_tests::Replies;
using service_tests::ScriptedAnswers;
using service_tests::TempDir;

// A single filter named PNG for the save tests; the real chooser test checks that it is the
// chooser's only filter and that it admits "art.png" but not "art.jpg".
const json png_filter = json::array({{{"name", "PNG"}, {"extensions", {"png"}}}});
// One filter with two extensions, used by every open request here; the service is expected to pass
// it through as one named entry.
const json project_filter = json::array({{{"name", "Tindrel Projects"}, {"extensions", {"tindrel", "json"}}}});

// Every request claims to come from the window labelled "main"; name and args are moved in, so
// callers pass temporaries.
CommandRequest command(std::string name, json args) {
  CommandRequest request;
  request.command = std::move(name);
  request.args = std::move(args);
  request.window_label = "main";
  return request;
}

// The one visible toplevel of this type, or nullptr.
template <class Check>
GtkWidget* visible_toplevel(Check is_wanted) {
  // If several visible toplevels match, the loop keeps the last one in list order rather than
  // failing, so callers that need a second dialog must exclude the first themselves.
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (gtk_widget_get_visible(widget) && is_wanted(widget)) found = widget;
  }
  // Only the list cells are freed; GTK does not add a reference to the windows in it, so `found`
  // stays valid while the window lives.
  g_list_free(toplevels);
  return found;
}

// Lets the dialog finish what it started (such as listing a folder) before the
// next step, as a user's pause would.
void settle() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

// Depth-first search using gtk_container_forall, which also visits internal children, where the
// chooser keeps its file list; the first tree view found wins, but the walk still visits the whole
// tree.
void find_file_list(GtkWidget* widget, gpointer found) {
  auto** list = static_cast<GtkWidget**>(found);
  if (*list == nullptr && GTK_IS_TREE_VIEW(widget)) *list = widget;
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), find_file_list, found);
}

// How many files the chooser lists in its current folder so far.
int listed_files(GtkWidget* dialog) {
  GtkWidget* list = nullptr;
  find_file_list(dialog, &list);
  // Returns 0 while the chooser has no tree view or model yet, so a wait on the count simply keeps
  // polling.
  GtkTreeModel* model = list ? gtk_tree_view_get_model(GTK_TREE_VIEW(list)) : nullptr;
  // Counts top-level rows only (nullptr parent), which for the chooser's flat listing is the
  // number of entries shown.
  return model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
}

// Picks `folder` and `name` in a shown save chooser, once the chooser lists the
// folder's `files`, as a user would see them before typing.
void pick(GtkWidget* dialog, const std::string& folder, const char* name, int files) {
  // A failed ASSERT here returns from pick alone, so the calling test goes on to its next step.
  // With `files` at 0 the listing wait is met at once.
  settle();
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str()));
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name);
  ASSERT_TRUE(service_tests::run_until([&] { return listed_files(dialog) >= files; }));
  settle();
}

// A visible file chooser dialog, or nullptr once it has been hidden after answering.
GtkWidget* shown_chooser() {
  return visible_toplevel([](GtkWidget* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); });
}

GtkWidget* wait_for_chooser() {
  GtkWidget* chooser = nullptr;
  // The condition both stores and tests the chooser; if run_until gives up, nullptr comes back and
  // callers ASSERT_NE on it.
  service_tests::run_until([&] { return (chooser = shown_chooser()); });
  return chooser;
}

// `besides` skips a box that is already open, so a second message box can be found while the first
// one still shows.
GtkWidget* wait_for_message_box(GtkWidget* besides = nullptr) {
  GtkWidget* box = nullptr;
  service_tests::run_until([&] {
    return (box = visible_toplevel([&](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w) && w != besides; }));
  });
  return box;
}

// Members are built in declaration order, so `dir` exists before `host` is rooted at its path and
// outlives it; the file-access service is added before the dialog service, and `dialogs` points at
// the copy the host keeps.
class Dialogs : public ::testing::Test {
 protected:
  Dialogs() {
    host.add(make_file_access_service());
    dialogs = &host.add<DialogService>(make_dialog_service());
  }

  // Sends "ok" as a raw write to `path`, escaped into a header with no characters left reserved. A
  // json reply means the path was inside the file-access scope; failure means it was not, as with
  // "d.json" below.
  Reply write(const std::string& path) {
    CommandRequest request = command("file_write_bytes", nullptr);
    request.raw = true;
    request.body = {'o', 'k'};
    request.headers["path"] = GCharPtr(g_uri_escape_string(path.c_str(), nullptr, FALSE)).get();
    return host.call(config::Service::file_access, std::move(request));
  }

  TempDir dir;
  service_tests::ServiceHost host{dir.path()};
  DialogService* dialogs = nullptr;
};

TEST_F(Dialogs, TheSeamSeesThePagesRequestsAndItsAnswersReachThePageAndTheScope) {
  // ScriptedAnswers stands in for the user: each queued answer is used once, in order, and every
  // request is recorded for the checks below.
  auto answers = std::make_shared<ScriptedAnswers>();
  dialogs->answer_with(answers);
  const std::string picked = dir.file("mytindrel.png");
  // The first save gets `picked`; the second gets nullopt, which the service reports to the page
  // as a json null.
  answers->saves = {picked, std::nullopt};

  const Reply saved = host.call(config::Service::dialogs, command("dialog_save_file",
                                {{"options", {{"defaultPath", "mytindrel.png"}, {"filters", png_filter}}}}));
  EXPECT_EQ(saved.value, picked);
  ASSERT_EQ(answers->save_requests.size(), 1u);
  EXPECT_EQ(answers->save_requests[0].default_name, "mytindrel.png");
  ASSERT_EQ(answers->save_requests[0].filters.size(), 1u);
  EXPECT_EQ(answers->save_requests[0].filters[0].name, "PNG");
  EXPECT_EQ(answers->save_requests[0].filters[0].extensions, std::vector<std::string>{"png"});
  // The write succeeds only because the chosen path joined the scope when the dialog answered.
  EXPECT_EQ(write(picked).kind, Reply::Kind::json);

  const Reply cancelled = host.call(config::Service::dialogs, command("dialog_save_file",
                                    {{"options", {{"defaultPath", "tindrel.svg"}, {"filters", json::array()}}}}));
  EXPECT_EQ(cancelled.kind, Reply::Kind::json);
  EXPECT_TRUE(cancelled.value.is_null());

  // Several paths come back as a list only when the page asks for several.
  answers->opens = {{dir.file("a.json"), dir.file("b.json")}, {dir.file("c.json")}};
  const Reply several = host.call(config::Service::dialogs, command("dialog_open_file",
                                  {{"options", {{"multiple", true}, {"filters", project_filter}, {"directory", false}}}}));
  EXPECT_EQ(several.value, json::array({dir.file("a.json"), dir.file("b.json")}));
  // With "multiple" false, the single path comes back as a plain string, not as a one-item array.
  const Reply one = host.call(config::Service::dialogs, command("dialog_open_file",
                              {{"options", {{"multiple", false}, {"filters", project_filter}, {"directory", false}}}}));
  EXPECT_EQ(one.value, dir.file("c.json"));
  for (const char* name : {"a.json", "b.json", "c.json"}) EXPECT_EQ(write(dir.file(name)).kind, Reply::Kind::json);
  // "d.json" was never chosen, so it stays outside the scope: only chosen paths are let in.
  EXPECT_EQ(write(dir.file("d.json")).kind, Reply::Kind::failure);
}

TEST_F(Dialogs, AMessageBoxIsTitledWithTheProductNameAndInformationalUnlessTold) {
  auto answers = std::make_shared<ScriptedAnswers>();
  dialogs->answer_with(answers);
  // Each row pairs the page's arguments with the title and kind expected: a missing or null title
  // falls back to the product name, and a missing kind means info.
  const std::vector<std::pair<json, std::pair<std::string, MessageKind>>> table{
      {{{"message", "Hello"}}, {"Tindrel Studio", MessageKind::info}},
      {{{"message", "Hello"}, {"title", "Save Error"}, {"kind", "info"}}, {"Save Error", MessageKind::info}},
      {{{"message", "Hello"}, {"title", nullptr}, {"kind", "warning"}}, {"Tindrel Studio", MessageKind::warning}},
      {{{"message", "Hello"}, {"kind", "error"}}, {"Tindrel Studio", MessageKind::error}},
  };
  for (const auto& [args, expected] : table) {
    answers->messages.clear();
    const Reply reply = host.call(config::Service::dialogs, command("dialog_message_box", args));
    ASSERT_EQ(reply.kind, Reply::Kind::json) << args;
    ASSERT_EQ(answers->messages.size(), 1u);
    EXPECT_EQ(answers->messages[0].message, "Hello");
    EXPECT_EQ(answers->messages[0].title, expected.first) << args;
    EXPECT_EQ(answers->messages[0].kind, expected.second) << args;
  }
  // Rejected: no message, an unknown kind, and a message that is not a string.
  for (const json& bad : {json{{"title", "No text"}}, json{{"message", "x"}, {"kind", "question"}}, json{{"message", 3}}}) {
    EXPECT_EQ(host.call(config::Service::dialogs, command("dialog_message_box", bad)).kind, Reply::Kind::failure) << bad;
  }
  bool closed = false;
  // The shell's own box passes a nullopt title and gets the product name too; with scripted
  // answers the callback still runs through the main loop, hence the wait.
  dialogs->show_message({"About", std::nullopt, MessageKind::info}, [&] { closed = true; });
  ASSERT_TRUE(service_tests::run_until([&] { return closed; }));
  EXPECT_EQ(answers->messages.back().title, "Tindrel Studio");
}

// No answer_with call here, so the service shows the real GTK chooser.
TEST_F(Dialogs, TheRealSaveChooserOffersTheNameAndFiltersAndAnswersTheChosenPath) {
  Replies replies;
  dialogs->handle(command("dialog_save_file", {{"options", {{"defaultPath", "mytindrel.png"}, {"filters", png_filter}}}}),
                  replies.responder());
  GtkWidget* dialog = wait_for_chooser();
  ASSERT_NE(dialog, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
  EXPECT_STREQ(GCharPtr(gtk_file_chooser_get_current_name(chooser)).get(), "mytindrel.png");
  // The list is new but the filters in it are not, so only the list is freed; `filter` stays valid
  // while the chooser holds it.
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  ASSERT_EQ(g_slist_length(filters), 1u);
  auto* filter = GTK_FILE_FILTER(filters->data);
  g_slist_free(filters);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "PNG");
  for (const auto& [name, shown] : {std::pair{"art.png", true}, std::pair{"art.jpg", false}}) {
    // Only the display name is filled in, matching the contains flag, which is all an extension
    // pattern needs.
    GtkFileFilterInfo info{GTK_FILE_FILTER_DISPLAY_NAME, nullptr, nullptr, name, nullptr};
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, shown) << name;
  }
  EXPECT_EQ(replies.size(), 0u) << "the command waits for the user";

  // The user picks a folder and a name and presses Save.
  pick(dialog, dir.path(), "chosen.png", 0);
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
  ASSERT_TRUE(replies.wait_for(1));
  EXPECT_EQ(replies.last().value, dir.file("chosen.png"));
  EXPECT_EQ(write(dir.file("chosen.png")).kind, Reply::Kind::json);
  EXPECT_TRUE(service_tests::run_until([] { return shown_chooser() == nullptr; }));
}

TEST_F(Dialogs, TheRealSaveChooserAsksBeforeReplacingAFile) {
  service_tests::write_text(dir.file("existing.png"), "old");
  Replies replies;
  dialogs->handle(command("dialog_save_file", {{"options", {{"defaultPath", "existing.png"}, {"filters", png_filter}}}}),
                  replies.responder());
  GtkWidget* dialog = wait_for_chooser();
  ASSERT_NE(dialog, nullptr);
  // "existing.png" was written first, so the wait is for one listed file before the name is typed.
  pick(dialog, dir.path(), "existing.png", 1);
  GtkWidget* save_button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  // The question runs in a loop of its own; answer it from a source of this loop.
  struct Answer {
    int response;
    bool asked = false;
  };
  // A captureless lambda converts to a GSourceFunc. It keeps polling every 20 ms until the
  // question appears, then answers once and removes itself.
  const auto answer_question = [](gpointer data) -> gboolean {
    auto* answer = static_cast<Answer*>(data);
    GtkWidget* question = visible_toplevel([](GtkWidget* w) { return GTK_IS_MESSAGE_DIALOG(w); });
    if (question == nullptr) return G_SOURCE_CONTINUE;
    answer->asked = true;
    gtk_dialog_response(GTK_DIALOG(question), answer->response);
    return G_SOURCE_REMOVE;
  };
  Answer keep{GTK_RESPONSE_CANCEL};
  // The source must be queued before the click, since the question is answered from inside the
  // loop that the click starts.
  g_timeout_add(20, answer_question, &keep);
  gtk_button_clicked(GTK_BUTTON(save_button));
  ASSERT_TRUE(service_tests::run_until([&] { return keep.asked; }));
  // A few extra iterations give any late reply the chance to arrive before the check that none
  // came.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(replies.size(), 0u) << "declining the question keeps the chooser open";
  EXPECT_EQ(shown_chooser(), dialog);

  Answer replace{GTK_RESPONSE_ACCEPT};
  g_timeout_add(20, answer_question, &replace);
  gtk_button_clicked(GTK_BUTTON(save_button));
  ASSERT_TRUE(replies.wait_for(1));
  EXPECT_TRUE(replace.asked);
  EXPECT_EQ(replies.last().value, dir.file("existing.png"));
}

TEST_F(Dialogs, TheRealOpenChooserAnswersNullWhenCancelled) {
  Replies replies;
  dialogs->handle(command("dialog_open_file",
                          {{"options", {{"multiple", false}, {"filters", project_filter}, {"directory", false}}}}),
                  replies.responder());
  GtkWidget* dialog = wait_for_chooser();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_OPEN);
  // "multiple": false in the options maps to the chooser's single selection.
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL)));
  ASSERT_TRUE(replies.wait_for(1));
  EXPECT_EQ(replies.last().kind, Reply::Kind::json);
  EXPECT_TRUE(replies.last().value.is_null());
}

TEST_F(Dialogs, TheRealMessageBoxAnswersOnlyOnceTheUserClosesIt) {
  Replies replies;
  dialogs->handle(command("dialog_message_box", {{"message", "Failed to save file: disk full"}, {"title", "Save Error"},
                                                 {"kind", "info"}}),
                  replies.responder());
  GtkWidget* box = wait_for_message_box();
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Save Error");
  GValue text = G_VALUE_INIT;
  // The comma expression gives the GValue its string type before it is filled in; g_value_unset
  // then frees the copied text.
  g_object_get_property(G_OBJECT(box), "text", (g_value_init(&text, G_TYPE_STRING), &text));
  EXPECT_STREQ(g_value_get_string(&text), "Failed to save file: disk full");
  g_value_unset(&text);
  GtkMessageType type = GTK_MESSAGE_OTHER;
  g_object_get(box, "message-type", &type, nullptr);
  EXPECT_EQ(type, GTK_MESSAGE_INFO);
  EXPECT_NE(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK), nullptr);
  // An info box offers only OK; no Cancel button exists.
  EXPECT_EQ(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL), nullptr);

  // A second box from the shell meanwhile: the loop goes on while the first is open.
  bool about_closed = false;
  dialogs->show_message({"Tindrel Studio 1.1.0", std::nullopt, MessageKind::info}, [&] { about_closed = true; });
  // Passing `box` skips the first box, so this finds the second box from the shell.
  GtkWidget* about = wait_for_message_box(box);
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(about)), "Tindrel Studio");
  EXPECT_EQ(replies.size(), 0u);

  // Closing the first box answers the page's request but must not fire the second box's callback.
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK)));
  ASSERT_TRUE(replies.wait_for(1));
  EXPECT_EQ(replies.last().kind, Reply::Kind::json);
  EXPECT_FALSE(about_closed);
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(about), GTK_RESPONSE_OK)));
  EXPECT_TRUE(service_tests::run_until([&] { return about_closed; }));
}

TEST_F(Dialogs, TheAlertOfThePageBecomesAMessageBoxAndReturnsAtOnce) {
  // The page runs the dialog service's page scripts, which take over alert and record each command
  // the page sends in window.__sent.
  service_tests::PageProbe page(dialogs->page_scripts(), "<body></body>");
  const json returned = page.evaluate(R"js(
    (function () {
      var results = [alert("Failed to save file: x"), alert(), alert(42)];
      return { returned: results, sent: window.__sent.length };
    })())js");
  // All three alerts returned null, and all three messages were sent before the function ended, so
  // alert does not wait for the box. No argument becomes an empty message, and 42 becomes "42".
  EXPECT_EQ(returned, json({{"returned", {nullptr, nullptr, nullptr}}, {"sent", 3}}));
  EXPECT_EQ(page.sent(), json::array({json::array({"dialog_message_box", {{"message", "Failed to save file: x"}}}),
                                      json::array({"dialog_message_box", {{"message", ""}}}),
                                      json::array({"dialog_message_box", {{"message", "42"}}})}));
}

}  // namespace
}  // namespace tindrel::runtime
