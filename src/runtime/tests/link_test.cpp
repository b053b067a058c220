// Opening links: the address pattern, the desktop's real default handler (a
// recording handler installed for this test's own user folders), and the link
// hand-off scripts in a real web view.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "page_probe.hpp"
#include "services/link_pattern.hpp"
#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {
namespace {

using json = nlohmann::json;
using service_tests::TempDir;

// The user folders of this test: a handler for web, mail and phone addresses
// that writes each address it is given as one line of a file.
class RecordingHandler {
 public:
  // Builds data, config and application folders inside a temporary home. It writes a shell script
  // that appends its first argument to opened.txt and a desktop entry that runs it with %u for the
  // four schemes. mimeapps.list makes that entry the default for each scheme, and the XDG
  // variables are then pointed at these folders.
  RecordingHandler() {
    const std::string data = home_.file("data"), config = home_.file("config"), apps = data + "/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    g_mkdir_with_parents(config.c_str(), 0700);
    const std::string recorder = home_.file("record-link");
    // printf '%s\n' writes the address as given, one per line. The file path sits inside single
    // quotes in the script.
    service_tests::write_text(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_file() + "'\n");
    g_chmod(recorder.c_str(), 0755);
    service_tests::write_text(apps + "/link-recorder.desktop",
                        "[Desktop Entry]\nType=Application\nName=Link Recorder\nExec=" + recorder +
                            " %u\nNoDisplay=true\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                            "x-scheme-handler/mailto;x-scheme-handler/tel;\n");
    std::string defaults = "[Default Applications]\n";
    for (const char* scheme : {"http", "https", "mailto", "tel"}) {
      defaults += "x-scheme-handler/" + std::string(scheme) + "=link-recorder.desktop\n";
    }
    service_tests::write_text(config + "/mimeapps.list", defaults);
    // TRUE overwrites any value these variables already hold in the environment.
    g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
    // System folders stay after ours: GSettings schemas and the like live there.
    const char* system_data = g_getenv("XDG_DATA_DIRS");
    // When XDG_DATA_DIRS is unset, the usual system folders are used after ours.
    g_setenv("XDG_DATA_DIRS", (data + ":" + (system_data ? system_data : "/usr/local/share:/usr/share")).c_str(), TRUE);
  }

  const std::string& home() const { return home_.path(); }
  std::string opened_file() const { return home_.file("opened.txt"); }
  // An empty list is returned until the script first writes. Splitting on "\n" leaves an empty
  // last piece after the final newline, and empty pieces are skipped.
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    const auto text = service_tests::read_text(opened_file());
    if (!text) return lines;
    const GStrvPtr split(g_strsplit(text->c_str(), "\n", -1));
    for (gchar** line = split.get(); *line != nullptr; ++line) {
      if (**line != '\0') lines.emplace_back(*line);
    }
    return lines;
  }
  // Waits until `count` addresses have been opened.
  bool wait_for(std::size_t count) const {
    // The script runs apart from the call that asked for it, so the count is polled. The result is
    // false if run_until gives up.
    return service_tests::run_until([&] { return opened().size() >= count; });
  }

 private:
  TempDir home_;
};

// main sets this before any test runs. Each test reads the shared record, which grows across
// tests.
RecordingHandler* handler = nullptr;

TEST(LinkPattern, OpensOnlyOneWebMailOrPhoneAddressFromStartToEnd) {
  // Each row pairs an address with whether is_openable_link accepts it. Lowercase http or https
  // with a host, a mailto with subject, body, cc, bcc or to parameters in any case, and tel with
  // digits are accepted. Other schemes, surrounding or inner whitespace, control or non-ASCII
  // bytes, bad escapes, and mailto addresses carrying attach-like parameters in any spelling or
  // escaping, a fragment, ";", encoded control characters, from, or a trailing "?" or "&" are
  // refused.
  const std::vector<std::pair<std::string, bool>> table{
      {"https://tindrel.studio/docs", true},
      {"http://example.org", true},
      {"https://a.b", true},
      {"https://example.org/a?b=c&d=e#f", true},
      {"mailto:hello@tindrel.studio", true},
      {"mailto:hello@tindrel.studio?subject=Hi&body=attach%20it", true},
      {"mailto:hello@tindrel.studio?%20subject%20=Hi", true},
      {"tel:5551234", true},
      {"tel:+15551234", false},  // "+" is no word character
      {"https://x", false},      // a word character and then nothing more
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"HTTPS://example.org", false},
      {" https://example.org", false},
      {"mailto:", false},
      {"mailto:a", false},
      {"tel:1", false},
      {"", false},
      // Anything after the address, or inside it, that is no part of one.
      {"https://example.org ", false},
      {"https://example.org/a b", false},
      {"https://example.org\n--flag", false},
      {"https://example.org\r\nX: y", false},
      {std::string("https://example.org\0/x", 22), false},
      {"https://example.org\t", false},
      {"https://example.org/\x7f", false},
      {"https://example.org/\xc3\xa9", false},
      {"https://example.org/%zz", false},
      {"https://example.org:port", false},
      // Mail addresses with the parameters a mail needs, in any case.
      {"mailto:a@b.example,c@d.example", true},
      {"mailto:hello@tindrel.studio?subject=Hello%20there&body=See%20you", true},
      {"mailto:hello@tindrel.studio?cc=team@tindrel.studio&bcc=x@y.example&to=z@y.example", true},
      {"mailto:hello@tindrel.studio?Subject=Hi&BODY=Tom%20%26%20Jerry,%20100%25%20done", true},
      {"mailto:hello@tindrel.studio?subject", true},
      {"https://example.org/a;b?c=d&attach=e#f", true},
      // A mail client may attach the file that these name, or read a header they add.
      {"mailto:a@b.c?attach=/etc/passwd", false},
      {"mailto:a@b.c?subject=x&attachment=file:///etc/passwd", false},
      {"mailto:a@b.c?ATTACH=/etc/passwd", false},
      {"mailto:a@b.c?%61ttach=/etc/passwd", false},
      {"mailto:a@b.c?subject=x&Attachment=~/.ssh/id_rsa#x", false},
      {"mailto:a@b.example?subject=x#&attach=/etc/passwd", false},
      {"mailto:a@b.example#attach=/etc/passwd", false},
      {"mailto:a@b.example?subject=x#y", false},
      {"mailto:a@b.example?subject=x;y", false},
      {"mailto:a@b.example?subject=x;attach=/etc/passwd", false},
      {"mailto:a@b.example?subject=x&%20attach=/etc/passwd", false},
      {"mailto:a@b.example?%2561ttach=/etc/passwd", false},
      {"mailto:a@b.example?subject=x%26attach%3D/etc/passwd", false},
      {"mailto:a@b.example?subject=x%2526attach%253D/etc/passwd", false},
      {"mailto:a@b.example%3Fattach=/etc/passwd", false},
      {"mailto:a@b.example?subject=%0D%0AAttach:%20/etc/passwd", false},
      {"mailto:a@b.example?subject=x%250AAttach:%20/etc/passwd", false},
      {"mailto:a@b.example?body=See%20you%0D%0Asoon", false},
      {"mailto:a@b.example?body=a%00b", false},
      {"mailto:a@b.example?body=a%09b", false},
      {"mailto:a@b.example?body=a%7Fb", false},
      {"mailto:a@b.example?body=a%C2%85b", false},
      {"mailto:a%0A@b.example", false},
      {"mailto:a@b.example?from=x@y.example", false},
      {"mailto:a@b.example?subject=x&", false},
      {"mailto:a@b.example?", false},
  };
  for (const auto& [address, opens] : table) {
    EXPECT_EQ(services::is_openable_link(address), opens) << address;
  }
}

// data is declared before host, so its path exists when host is built. The service pointers point
// into host.
class Links : public ::testing::Test {
 protected:
  Links() {
    processes = &host.add(make_process_service());
    opener = &host.add<OpenerService>(make_opener_service(true));
  }
  TempDir data;
  service_tests::ServiceHost host{data.path()};
  NativeService* processes = nullptr;
  OpenerService* opener = nullptr;
};

TEST_F(Links, OpensAllowedAddressesWithTheDefaultHandlerAndNothingElse) {
  // The record is shared with earlier tests, so only lines after this count are checked.
  const std::size_t before = handler->opened().size();
  const std::vector<std::string> refused{"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)"};
  for (const std::string& address : refused) {
    // Each refused address fails, and the failure text names it.
    const Reply reply = host.call(config::Service::processes, "process_open_link", {{"path", address}});
    ASSERT_EQ(reply.kind, Reply::Kind::failure) << address;
    EXPECT_NE(reply.failure.find(address), std::string::npos) << reply.failure;
  }
  const Reply docs = host.call(config::Service::processes, "process_open_link", {{"path", "https://tindrel.studio/docs"}});
  ASSERT_EQ(docs.kind, Reply::Kind::json) << service_tests::failure_of(docs);
  ASSERT_TRUE(handler->wait_for(before + 1));

  // open_url is called directly on the service object, outside the host's command path.
  ASSERT_TRUE(opener->open_url("mailto:hello@tindrel.studio").ok());
  ASSERT_TRUE(handler->wait_for(before + 2));
  EXPECT_FALSE(opener->open_url("file:///etc/passwd").ok());
  const Reply through_opener = host.call(config::Service::opener, "opener_open_link", {{"url", "https://tindrel.studio"}});
  ASSERT_EQ(through_opener.kind, Reply::Kind::json) << service_tests::failure_of(through_opener);
  ASSERT_TRUE(handler->wait_for(before + 3));

  // Earlier tests' lines are dropped, and the rest are sorted because the recorder processes may
  // finish in any order.
  auto opened = handler->opened();
  opened.erase(opened.begin(), opened.begin() + static_cast<std::ptrdiff_t>(before));
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://tindrel.studio", "https://tindrel.studio/docs",
                                              "mailto:hello@tindrel.studio"}));
}

TEST_F(Links, TheScriptsHandNewPageLinksToProcessesAndCtrlClicksToTheOpener) {
  std::vector<std::string> scripts = processes->page_scripts();
  for (const std::string& script : opener->page_scripts()) scripts.push_back(script);
  // Together, the two services put exactly two scripts into the page.
  ASSERT_EQ(scripts.size(), 2u);
  service_tests::PageProbe page(scripts, R"(<body>
    <a id="docs" href="https://tindrel.studio/docs" target="_blank"><span id="inner">Docs</span></a>
    <a id="mail" href="mailto:hello@tindrel.studio" target="_blank">Mail</a>
    <a id="local" href="/help.html" target="_blank">Local</a>
    <a id="plain" href="https://tindrel.studio/plain">Plain</a>
    <a id="hash" href="#top">Top</a>
  </body>)");

  // Clicks as the page's user would make them, each with its modifier keys.
  const json results = page.evaluate(R"js(
    (function () {
      function click(id, init) {
        var event = new MouseEvent("click", Object.assign({ bubbles: true, cancelable: true, button: 0 }, init || {}));
        document.getElementById(id).dispatchEvent(event);
        return event.defaultPrevented;
      }
      return {
        inner: click("inner"), mail: click("mail"), local: click("local"),
        plainCtrl: click("plain", { ctrlKey: true }), plainShift: click("plain", { shiftKey: true }),
        plainMeta: click("plain", { ctrlKey: true, metaKey: true }), plainAlt: click("plain", { shiftKey: true, altKey: true }),
        hashCtrl: click("hash", { ctrlKey: true })
      };
    })())js");
  // Plain left clicks on target=_blank web and mail links are taken over, including a click on a
  // child span that bubbles up to its link, but not on a relative link. On a link without a
  // target, Ctrl or Shift alone is taken over, while Ctrl+Meta, Shift+Alt and Ctrl on a "#" link
  // are not.
  EXPECT_EQ(results, json({{"inner", true}, {"mail", true}, {"local", false}, {"plainCtrl", true},
                           {"plainShift", true}, {"plainMeta", false}, {"plainAlt", false}, {"hashCtrl", false}}));
  // Messages come in click order. New-page links go to process_open_link as "path", and the two
  // taken-over clicks on the plain link go to opener_open_link as "url".
  EXPECT_EQ(page.sent(), json::array({
                             json::array({"process_open_link", {{"path", "https://tindrel.studio/docs"}}}),
                             json::array({"process_open_link", {{"path", "mailto:hello@tindrel.studio"}}}),
                             json::array({"opener_open_link", {{"url", "https://tindrel.studio/plain"}}}),
                             json::array({"opener_open_link", {{"url", "https://tindrel.studio/plain"}}}),
                         }));
}

// The editor page's two documentation links, clicked in the real shell: each
// opens the documentation once with the desktop's handler, and the page stays.
TEST(LinksThroughTheBridge, EachDocumentationLinkOfTheEditorOpensOnce) {
  // Both editor links are expected to carry this address.
  const std::string docs(config::settings::docs_url);
  const std::size_t before = handler->opened().size();
  service_tests::ServicesHost host(config::build_app_context(config::embedded_asset_table()),
                                   std::make_shared<service_tests::ScriptedAnswers>());
  json clicked;
  const int status = host.run(
      [&](WebKitWebView* view) {
        // The loop waits for the editor page to render its two new-page links before clicking
        // them.
        ASSERT_TRUE(service_tests::run_until([&] {
          return testing::run_js_json(view, "return document.querySelectorAll('a[target=_blank]').length;") == 2;
        }));
        const std::string page = testing::uri_of(view);
        // Returns each link's resolved href so the test can check both are the documentation
        // address.
        clicked = testing::run_js_json(view, R"js(
          const links = [...document.querySelectorAll("a[target=_blank]")];
          links.forEach((link) => link.click());
          return links.map((link) => link.href);)js");
        // Then one more address, sent after the clicks: once it is open, so are theirs.
        testing::run_js_json(view, R"js(
          await window.__TINDREL_IPC__.invoke("process_open_link", { path: "https://tindrel.studio/after-the-clicks" });
          return true;)js");
        // Three openings after before: the two clicks and the later address.
        ASSERT_TRUE(handler->wait_for(before + 3));
        // The unchanged URI shows the clicks did not navigate the editor away.
        EXPECT_EQ(testing::uri_of(view), page);
      },
      "Tindrel Studio");
  ASSERT_EQ(status, 0);
  // Both hrefs must be the documentation address.
  EXPECT_EQ(clicked, json::array({docs, docs}));
  auto opened = handler->opened();
  opened.erase(opened.begin(), opened.begin() + static_cast<std::ptrdiff_t>(before));
  std::sort(opened.begin(), opened.end());
  // Both lists are sorted, so the check ignores the order in which the recorder wrote.
  std::vector<std::string> expected{docs, docs, "https://tindrel.studio/after-the-clicks"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
}

TEST_F(Links, WithoutItsScriptSwitchedOnTheOpenerPutsNoneIntoPages) {
  // Made with false, the opener service gives no page scripts.
  EXPECT_TRUE(make_opener_service(false)->page_scripts().empty());
}

}  // namespace
}  // namespace tindrel::runtime

// The recorder lives in main's scope, so its folders stay for every test.
int main(int argc, char** argv) {
  // The recording handler's folders must be in place before GIO first looks.
  tindrel::runtime::RecordingHandler recording;
  // GIO's cache also goes into the temporary home, away from the user's own cache.
  g_setenv("XDG_CACHE_HOME", (recording.home() + "/cache").c_str(), TRUE);
  // Tests reach the recorder through this global.
  tindrel::runtime::handler = &recording;
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
