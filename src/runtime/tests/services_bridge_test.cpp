// The five services behind the real window shell: commands from a small page
// through the IPC bridge and the command allow-list, then the built editor page
// itself keeping projects in its store file and writing and reading files
// through the dialogs.
#include <gtest/gtest.h>

#include "services_support.hpp"
#include "shell_support.hpp"
#include "table_builder.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {
namespace {

using json = nlohmann::json;
using service_tests::ScriptedAnswers;
using service_tests::ServicesHost;
using service_tests::TempDir;
using testing::run_js_json;

// The store's folder: the data folder that main() points XDG_DATA_HOME at,
// joined with the application identifier.
std::string library_file() {
  // The path is built the same way the store does it, so tests can read the store's file and
  // delete it.
  return std::string(g_get_user_data_dir()) + "/" + std::string(config::settings::app_identifier) +
         "/tindrel-projects.json";
}

// The module sets the title to "ready", the same text later passed to host.run as the second
// argument.
std::vector<assetgen::PlainFile> small_page() {
  using testing::bytes_of;
  return {
      {"/index.html", bytes_of(R"(<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title>
<script type="module" src="/assets/main.js"></script></head>
<body><p>commands</p></body></html>)")},
      {"/assets/main.js", bytes_of("document.title = \"ready\";\n")},
  };
}

// Each test starts without a library file.
void remove_library() { g_remove(library_file().c_str()); }

// A single page script drives every service through invoke and collects the answers in one object;
// the checks follow after the run.
TEST(ServicesThroughTheBridge, EveryServiceCommandFromAPage) {
  remove_library();
  TempDir files;
  // "out one.png" contains a space, so its path must survive the percent-encoding used in the
  // write header.
  const std::string chosen = files.file("out one.png"), other = files.file("other.png"),
                    import = files.file("import.json");
  // "other" is written in advance, so a refused write can be detected by its text staying
  // "untouched".
  service_tests::write_text(other, "untouched");
  // The import starts with a byte-order mark and holds a byte that is not valid UTF-8, to test how
  // file_read_text decodes.
  service_tests::write_text(import, "\xEF\xBB\xBF{\"name\":\"bad \xFF byte\"}");
  // Both queues hold one answer each. That means the second dialog_save_file finds nothing queued
  // and comes back as a cancel.
  auto answers = std::make_shared<ScriptedAnswers>();
  answers->saves = {chosen};
  answers->opens = {{import}};
  const assetgen::OwnedAssetTable table(small_page());
  // The host serves the small page, whose title becomes "ready" once its module runs.
  ServicesHost host(config::build_app_context(table.view()), answers);

  json seen;
  const int status = host.run(
      [&](WebKitWebView* view) {
        // The failure helper turns a rejection into its text, or marks it as not a text. Only the
        // path returned by the save dialog may be written, so writing to "other" must fail.
        // file_read_text answers raw bytes that the page decodes itself. store_load answers the
        // same rid for the same path, and paths outside the store folder, file links and an opener
        // command must all be refused.
        seen = run_js_json(view, R"js(
          const ipc = window.__TINDREL_IPC__;
          const failure = async (promise) => {
            try { await promise; return "no failure"; }
            catch (e) { return typeof e === "string" ? e : "not a text: " + String(e); }
          };
          const pngFilter = [{ name: "PNG", extensions: ["png"] }];
          const out = {};
          out.saved = await ipc.invoke("dialog_save_file", { options: { defaultPath: "mytindrel.png", filters: pngFilter } });
          out.written = await ipc.invoke("file_write_bytes", new Uint8Array([137, 80, 78, 71, 0, 255]),
                                         { headers: { path: encodeURIComponent(out.saved), options: "{}" } });
          out.unchosen = await failure(ipc.invoke("file_write_bytes", new Uint8Array([1]),
                                       { headers: { path: encodeURIComponent()js" + json(other).dump() + R"js(), options: "{}" } }));
          out.opened = await ipc.invoke("dialog_open_file",
              { options: { multiple: false, filters: [{ name: "Tindrel Projects", extensions: ["tindrel", "json"] }], directory: false } });
          const raw = await ipc.invoke("file_read_text", { path: out.opened });
          out.rawIsBytes = raw instanceof ArrayBuffer;
          out.text = new TextDecoder("utf-8").decode(raw);
          out.cancelled = await ipc.invoke("dialog_save_file", { options: { defaultPath: "tindrel.svg", filters: [] } });
          out.box = await ipc.invoke("dialog_message_box", { message: "Failed to save file: x", title: "Save Error", kind: "info" });
          out.alert = String(alert("Saved!"));
          const rid = await ipc.invoke("store_load", { path: "tindrel-projects.json" });
          out.sameStore = (await ipc.invoke("store_load", { path: "tindrel-projects.json" })) === rid;
          out.before = await ipc.invoke("store_get", { rid, key: "tindrel:projects" });
          await ipc.invoke("store_set", { rid, key: "tindrel:projects", value: [{ id: "a1", name: "Fox" }] });
          out.saveAnswer = await ipc.invoke("store_save", { rid });
          out.after = await ipc.invoke("store_get", { rid, key: "tindrel:projects" });
          out.outside = await failure(ipc.invoke("store_load", { path: "../elsewhere.json" }));
          out.localLink = await failure(ipc.invoke("process_open_link", { path: "file:///etc/passwd" }));
          out.opener = await failure(ipc.invoke("opener_open_link", { url: "https://tindrel.studio" }));
          return out;
        )js");
        // The alert returned at once; its box comes when the loop gets to it.
        testing::run_until([&] { return answers->messages.size() == 2; });
      },
      "ready");
  // A status of 0 means the host's run completed normally.
  ASSERT_EQ(status, 0);

  EXPECT_EQ(seen["saved"], chosen) << seen;
  EXPECT_EQ(seen["written"], nullptr);
  // The length 6 is given explicitly because the expected bytes contain a NUL, which would
  // otherwise end the string literal early.
  EXPECT_EQ(service_tests::read_text(chosen), std::string("\x89PNG\0\xFF", 6));
  // The refusal message must name the path, and the file must keep its earlier text.
  EXPECT_NE(seen["unchosen"].get<std::string>().find(other), std::string::npos) << seen["unchosen"];
  EXPECT_EQ(service_tests::read_text(other), "untouched");
  EXPECT_EQ(seen["opened"], import);
  EXPECT_EQ(seen["rawIsBytes"], true);
  // The three bytes standing where \xFF was are the UTF-8 form of the Unicode replacement
  // character.
  EXPECT_EQ(seen["text"], "{\"name\":\"bad \xEF\xBF\xBD byte\"}") << "byte-order mark dropped, bad byte replaced";
  EXPECT_EQ(seen["cancelled"], nullptr);
  // alert answers undefined at once. Its box is counted only after the run_until wait above lets
  // the loop deliver it.
  EXPECT_EQ(seen["alert"], "undefined");
  // Two messages are expected: the explicit message box first, then the alert. The alert gets the
  // application's title and the info kind.
  ASSERT_EQ(answers->messages.size(), 2u);
  EXPECT_EQ(answers->messages[0].title, "Save Error");
  EXPECT_EQ(answers->messages[1].message, "Saved!");
  EXPECT_EQ(answers->messages[1].title, "Tindrel Studio");
  EXPECT_EQ(answers->messages[1].kind, MessageKind::info);

  EXPECT_EQ(seen["sameStore"], true);
  // store_get answers [value, found, {version}]: before any set the key is absent at version 0,
  // and after one set and a save it is present at version 1.
  EXPECT_EQ(seen["before"], json::array({nullptr, false, {{"version", 0}}}));
  EXPECT_EQ(seen["saveAnswer"], nullptr);
  const json library = json::array({{{"id", "a1"}, {"name", "Fox"}}});
  EXPECT_EQ(seen["after"], json::array({library, true, {{"version", 1}}}));
  // The file holds the store as one object keyed by store key, written with an indent of 2.
  EXPECT_EQ(service_tests::read_text(library_file()), json({{"tindrel:projects", library}}).dump(2));
  EXPECT_NE(seen["outside"].get<std::string>().find("../elsewhere.json"), std::string::npos) << seen["outside"];
  EXPECT_NE(seen["localLink"].get<std::string>().find("file:///etc/passwd"), std::string::npos) << seen["localLink"];
  // The opener command's rejection names the command itself, not the link.
  EXPECT_NE(seen["opener"].get<std::string>().find("opener_open_link"), std::string::npos) << seen["opener"];
}

// ---- the built editor page ----------------------------------------------------------

// Clicks the page's button with this text.
std::string click(const std::string& text) {
  // The text is JSON-encoded into the script so that quotes in it cannot break the JavaScript. The
  // script answers "no button" when no button has exactly that trimmed text.
  return R"js(
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === )js" +
         json(text).dump() + R"js();
    if (!button) return "no button";
    button.click();
    return "clicked";)js";
}

// ready means the project name field exists. saved lists the texts of the load buttons. width and
// height come from the first two number inputs as strings, and are undefined while those inputs
// are absent.
json page_state(WebKitWebView* view) {
  return run_js_json(view, R"js(
    return {
      ready: document.querySelector(".pp-name") !== null,
      saved: [...document.querySelectorAll(".pp-load")].map((b) => b.textContent),
      width: document.querySelectorAll(".pp-number")[0]?.value,
      height: document.querySelectorAll(".pp-number")[1]?.value,
    };)js");
}

// Polls page_state until the predicate holds, and answers false if run_until gives up.
bool wait_for_state(WebKitWebView* view, const std::function<bool(const json&)>& wanted) {
  return testing::run_until([&] { return wanted(page_state(view)); });
}

// A missing file gives a null json. With exceptions off, unreadable text gives a discarded value,
// so is_object() stays false until a complete file is there.
json parsed_file(const std::string& path) {
  const auto text = service_tests::read_text(path);
  return text ? json::parse(*text, nullptr, false) : json();
}

// A drawing of 5 by 4 cells and one stroke, as the editor's JSON export writes it.
json fixture_drawing() {
  // The colours use channel values and a fractional alpha, to check that numbers survive import,
  // storage and export unchanged.
  const json red{{"r", 255}, {"g", 0}, {"b", 0}, {"a", 1}};
  const json green{{"r", 0}, {"g", 153}, {"b", 51}, {"a", 0.5}};
  const json empty_row = json::array({nullptr, nullptr, nullptr, nullptr, nullptr});
  return {{"w", 5},
          {"h", 4},
          {"pixels", json::array({json::array({red, nullptr, green, nullptr, nullptr}), empty_row,
                                  json::array({nullptr, red, nullptr, nullptr, green}), empty_row})},
          {"overlayPaths", json::array({{{"id", "s1"},
                                         {"points", json::array({{{"x", 0}, {"y", 0}}, {{"x", 2}, {"y", 1}}})},
                                         {"color", red},
                                         {"width", 2}}})}};
}

// Two separate hosts share one ScriptedAnswers. Only the library file carries the project from the
// first run to the second, and the two save answers are used one per run.
TEST(ServicesThroughTheBridge, TheEditorPageKeepsProjectsAndFilesThroughTheServices) {
  remove_library();
  TempDir files;
  const std::string import = files.file("fox.json"), first_export = files.file("first.json"),
                    second_export = files.file("second.json");
  // Written by hand: a byte-order mark in front and a stray byte in a member the editor ignores.
  service_tests::write_text(import, "\xEF\xBB\xBF" + fixture_drawing().dump().insert(1, "\"note\":\"\xFF\","));
  auto answers = std::make_shared<ScriptedAnswers>();
  answers->opens = {{import}};
  answers->saves = {first_export, second_export};
  // Each host gets a fresh context over the embedded editor assets.
  const auto editor_context = [] { return config::build_app_context(config::embedded_asset_table()); };
  const char* editor_title = "Tindrel Studio";

  {
    ServicesHost host(editor_context(), answers);
    ASSERT_EQ(host.run(
                  [&](WebKitWebView* view) {
                    // The library file was removed at the start, so the saved list must begin
                    // empty.
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["ready"] == true; }));
                    ASSERT_EQ(page_state(view)["saved"], json::array());
                    // Choose file takes the one queued open answer, the fox import, and the page
                    // then shows its 5 by 4 size.
                    ASSERT_EQ(run_js_json(view, click("Choose file")), "clicked");
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["width"] == "5" && s["height"] == "4"; }))
                        << page_state(view) << " opens asked: " << answers->open_requests.size()
                        << ", messages: " << answers->messages.size() << " "
                        << (answers->messages.empty() ? "" : answers->messages.back().message);
                    // The JSON export takes the first queued save answer, first_export. The wait
                    // ends once that file parses as an object.
                    ASSERT_EQ(run_js_json(view, click("JSON")), "clicked");
                    ASSERT_TRUE(testing::run_until([&] { return parsed_file(first_export).is_object(); }));

                    // The value is set through the HTMLInputElement prototype's setter and
                    // followed by a bubbling input event, so the page's own listeners take it as
                    // typed text.
                    ASSERT_EQ(run_js_json(view, R"js(
                      const field = document.querySelector(".pp-name");
                      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "Fox");
                      field.dispatchEvent(new Event("input", { bubbles: true }));
                      return field.value;)js"),
                              "Fox");
                    // Save stores the drawing under the name "Fox", and the load list then shows
                    // that name.
                    ASSERT_EQ(run_js_json(view, click("Save")), "clicked");
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["saved"] == json::array({"Fox"}); }));
                  },
                  editor_title),
              0);
  }
  // The import read the bytes as the page's module decodes them, and the export wrote the drawing back.
  const json exported = parsed_file(first_export);
  ASSERT_TRUE(exported.is_object());
  for (const char* member : {"w", "h", "pixels", "overlayPaths"}) {
    EXPECT_EQ(exported[member], fixture_drawing()[member]) << member;
  }
  // The requests recorded by ScriptedAnswers show what the page asked for: the export's default
  // name and the import dialog's first filter.
  EXPECT_EQ(answers->save_requests.at(0).default_name, "tindrel.json");
  EXPECT_EQ(answers->open_requests.at(0).filters.at(0).name, "Tindrel Projects");
  // An empty message list means the page raised no error box during the whole run.
  EXPECT_TRUE(answers->messages.empty()) << answers->messages.front().message;

  // The library's file: one object, its one member the list, the record in it.
  const json library = parsed_file(library_file());
  ASSERT_TRUE(library.is_object()) << service_tests::read_text(library_file()).value_or("(no file)");
  ASSERT_EQ(library.size(), 1u);
  // The records are held under the same "tindrel:projects" key that the first test used.
  const json& records = library["tindrel:projects"];
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["name"], "Fox");
  EXPECT_EQ(records[0]["pixels"], fixture_drawing()["pixels"]);

  // The next run lists it, loads it and deletes it.
  {
    // The second host starts from the library file alone. It first shows a fresh drawing 40 wide,
    // then loads Fox back to 5, and the export takes the second save answer.
    ServicesHost host(editor_context(), answers);
    ASSERT_EQ(host.run(
                  [&](WebKitWebView* view) {
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["saved"] == json::array({"Fox"}); }));
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["width"] == "40"; }));
                    ASSERT_EQ(run_js_json(view, click("Fox")), "clicked");
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["width"] == "5"; }));
                    ASSERT_EQ(run_js_json(view, click("JSON")), "clicked");
                    ASSERT_TRUE(testing::run_until([&] { return parsed_file(second_export).is_object(); }));
                    // Deleting the only record must empty the list on the page and in the store
                    // file.
                    ASSERT_EQ(run_js_json(view, click("Delete")), "clicked");
                    ASSERT_TRUE(wait_for_state(view, [](const json& s) { return s["saved"] == json::array(); }));
                  },
                  editor_title),
              0);
  }
  // The pixels survive the round trip through the library and a second export.
  EXPECT_EQ(parsed_file(second_export)["pixels"], fixture_drawing()["pixels"]);
  // After the delete, the file keeps the key with an empty list rather than dropping the key.
  EXPECT_EQ(parsed_file(library_file()), json({{"tindrel:projects", json::array()}}));
}

}  // namespace
}  // namespace tindrel::runtime
