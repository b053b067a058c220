// File access on real files: only paths that a dialog returned are written or
// read, writes replace the file whole, and reads hand back the exact bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "services/file_io.hpp"
#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {
namespace {

using service_tests::ScriptedAnswers;
using service_tests::ServiceHost;
using service_tests::TempDir;

using Bytes = std::vector<std::uint8_t>;

// Each char of the text becomes one byte, so an escape such as "\x89" in the text is the single
// byte 0x89 in the body.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Each test gets a fresh temporary folder and a host rooted in it that holds a file access service
// and a dialog service. The dialog service answers from the shared ScriptedAnswers queues, so a
// path has to be queued before the dialog call that is to return it.
class FileAccess : public ::testing::Test {
 protected:
  // dir is declared before host, so dir.path() already exists when host is built. answers gets its
  // default initializer before the body runs, so answer_with receives a live pointer.
  FileAccess() : host(dir.path()) {
    host.add(make_file_access_service());
    host.add<DialogService>(make_dialog_service()).answer_with(answers);
  }

  // The path as if the user had picked it in a save dialog.
  void choose_to_save(const std::string& path) {
    // The queued path is what the save dialog call returns. The call goes through the real dialog
    // service, so the file access service then counts the path as chosen, just as it would after a
    // user's pick.
    answers->saves.push_back(path);
    const Reply chosen = host.call(config::Service::dialogs, "dialog_save_file",
                                   {{"options", {{"defaultPath", "x"}, {"filters", nlohmann::json::array()}}}});
    ASSERT_EQ(chosen.kind, Reply::Kind::json);
    ASSERT_EQ(chosen.value, path);
  }

  // Same as choose_to_save, but through the open dialog with one file and multiple off. The opens
  // queue takes a list of paths per answer, here holding just this one.
  void choose_to_open(const std::string& path) {
    answers->opens.push_back({path});
    const Reply chosen = host.call(config::Service::dialogs, "dialog_open_file",
                                   {{"options", {{"multiple", false}, {"filters", nlohmann::json::array()},
                                                 {"directory", false}}}});
    ASSERT_EQ(chosen.value, path);
  }

  // Sends the body as raw bytes. The path goes in the "path" header and the options in the
  // "options" header, which defaults to "{}". Passing std::nullopt as options leaves that header
  // out.
  Reply write(const std::string& path, Bytes body, std::optional<std::string> options = "{}") {
    CommandRequest request;
    request.command = "file_write_bytes";
    request.raw = true;
    request.body = std::move(body);
    // With no reserved characters allowed, g_uri_escape_string escapes every "/" as %2F and a
    // space as %20. The test at TheWriteHeadersAreReadAsThePageSendsThem shows this is the
    // encoding the service expects.
    const GCharPtr encoded(g_uri_escape_string(path.c_str(), nullptr, FALSE));
    request.headers["path"] = encoded.get();
    if (options) request.headers["options"] = *options;
    return host.call(config::Service::file_access, std::move(request));
  }

  // Unlike write, the path travels as a JSON argument, not as a header, and no body is sent.
  Reply read(const std::string& path) {
    return host.call(config::Service::file_access, "file_read_text", {{"path", path}});
  }

  TempDir dir;
  ServiceHost host;
  std::shared_ptr<ScriptedAnswers> answers = std::make_shared<ScriptedAnswers>();
};

TEST_F(FileAccess, WritesAChosenPathAndRefusesAnyOtherLeavingItUntouched) {
  const std::string chosen = dir.file("drawing one.png");
  const std::string other = dir.file("other.png");
  service_tests::write_text(other, "older content");
  choose_to_save(chosen);

  const Reply written = write(chosen, bytes_of("\x89PNG fresh"));
  ASSERT_EQ(written.kind, Reply::Kind::json) << service_tests::failure_of(written);
  EXPECT_EQ(service_tests::read_text(chosen), "\x89PNG fresh");

  // These are an existing file that was never chosen, a file that was never made, a system file
  // and a relative name. Each must be refused with a failure text that contains the path as given.
  for (const std::string& path : {other, dir.file("never.png"), std::string("/etc/passwd"), std::string("relative.png")}) {
    const Reply refused = write(path, bytes_of("intruder"));
    ASSERT_EQ(refused.kind, Reply::Kind::failure) << path;
    EXPECT_NE(refused.failure.find(path), std::string::npos) << refused.failure;
  }
  // The refusals left the unchosen file's content alone and did not create never.png.
  EXPECT_EQ(service_tests::read_text(other), "older content");
  EXPECT_FALSE(g_file_test(dir.file("never.png").c_str(), G_FILE_TEST_EXISTS));

  // Choosing a path for saving does not open other paths for reading either.
  const Reply refused_read = read(other);
  ASSERT_EQ(refused_read.kind, Reply::Kind::failure);
  EXPECT_NE(refused_read.failure.find(other), std::string::npos) << refused_read.failure;
  // Writing leaves nothing else behind in the folder.
  EXPECT_EQ(service_tests::folder_names(dir.path()), (std::vector<std::string>{"drawing one.png", "other.png"}));
}

TEST_F(FileAccess, OtherSpellingsOfAChosenPathAreTheSamePath) {
  // A real folder "work" and a symbolic link "link" that points at it give the spellings below
  // something to resolve to.
  ASSERT_EQ(g_mkdir(dir.file("work").c_str(), 0755), 0);
  ASSERT_EQ(symlink(dir.file("work").c_str(), dir.file("link").c_str()), 0);
  choose_to_save(dir.file("work/out.json"));

  const std::vector<std::string> spellings{dir.file("work/./out.json"), dir.file("work/../work/out.json"),
                                           dir.file("link/out.json"), dir.path() + "//work//out.json"};
  // Each write puts its own spelling into the file, so the read right after it proves that this
  // spelling, and not an earlier one, reached work/out.json.
  for (const std::string& path : spellings) {
    const Reply written = write(path, bytes_of(path));
    ASSERT_EQ(written.kind, Reply::Kind::json) << path << ": " << service_tests::failure_of(written);
    EXPECT_EQ(service_tests::read_text(dir.file("work/out.json")), path);
  }
  // A chosen name does not open its neighbours.
  EXPECT_EQ(write(dir.file("work/out.json.bak"), bytes_of("x")).kind, Reply::Kind::failure);
}

TEST_F(FileAccess, TheWriteHeadersAreReadAsThePageSendsThem) {
  // As UTF-8, "ï" is the bytes C3 AF, and "%" must itself be escaped as %25, so the header below
  // has to be decoded exactly once.
  const std::string chosen = dir.file("naïve 100%.svg");
  choose_to_save(chosen);

  // Encoded as the page's encodeURIComponent encodes it.
  CommandRequest request;
  request.command = "file_write_bytes";
  request.raw = true;
  request.body = bytes_of("<svg/>");
  // Drops the leading "/" of dir.path() and sends it as %2F. The rest of dir.path() is sent
  // unescaped.
  request.headers["path"] = "%2F" + std::string(dir.path().substr(1)) + "%2Fna%C3%AFve%20100%25.svg";
  request.headers["options"] = "{}";
  const Reply written = host.call(config::Service::file_access, request);
  ASSERT_EQ(written.kind, Reply::Kind::json) << service_tests::failure_of(written);
  EXPECT_EQ(service_tests::read_text(chosen), "<svg/>");

  // A std::nullopt header is left out of the request. raw false sends the request as JSON
  // arguments rather than bytes.
  struct Case {
    std::string what;
    std::optional<std::string> path_header;
    std::optional<std::string> options;
    bool raw;
  };
  const std::vector<Case> refused{
      {"no path header", std::nullopt, "{}", true},
      {"a broken escape", "%zz", "{}", true},
      {"bytes that are not UTF-8", "%2Ftmp%2F%FF%FE.svg", "{}", true},
      {"options that are no JSON", request.headers["path"], "{append", true},
      {"an option asking to append", request.headers["path"], R"({"append":true})", true},
      {"JSON arguments instead of bytes", request.headers["path"], "{}", false},
  };
  for (const Case& c : refused) {
    // Each case starts from the accepted request and changes one thing. The body becomes
    // "replaced", so any write that got through would show up in the final read.
    CommandRequest bad = request;
    bad.body = bytes_of("replaced");
    bad.raw = c.raw;
    // Headers are cleared so that only the case's own headers are sent.
    bad.headers.clear();
    if (c.path_header) bad.headers["path"] = *c.path_header;
    if (c.options) bad.headers["options"] = *c.options;
    const Reply reply = host.call(config::Service::file_access, bad);
    EXPECT_EQ(reply.kind, Reply::Kind::failure) << c.what;
    // Even when the input held bytes that are not UTF-8, such as %FF%FE, the failure text must be
    // valid UTF-8.
    EXPECT_TRUE(g_utf8_validate(reply.failure.data(), static_cast<gssize>(reply.failure.size()), nullptr)) << c.what;
  }
  EXPECT_EQ(service_tests::read_text(chosen), "<svg/>");
}

TEST_F(FileAccess, AWriteThatFailsHalfWayLeavesTheOlderFileWhole) {
  const std::string chosen = dir.file("export.html");
  service_tests::write_text(chosen, "the older export");
  choose_to_save(chosen);

  // Files may grow to 4 KiB only: the write of 64 KiB stops part of the way.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored just above, a write past the file size limit fails with an error instead
  // of killing the test process.
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so the old limit can be set back.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Reply failed = write(chosen, Bytes(64 * 1024, 'x'));
  // The limit and the handler are restored before any ASSERT, because a failing ASSERT returns at
  // once and would leave the 4 KiB limit on every later test.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_EQ(failed.kind, Reply::Kind::failure);
  EXPECT_NE(failed.failure.find(chosen), std::string::npos) << failed.failure;
  EXPECT_EQ(service_tests::read_text(chosen), "the older export");
  // Only the older file remains, so whatever the failed write staged in the folder was removed.
  EXPECT_EQ(service_tests::folder_names(dir.path()), std::vector<std::string>{"export.html"});
}

TEST_F(FileAccess, AFolderSwappedForALinkAfterItWasOpenedRedirectsNoWrite) {
  const std::string chosen_folder = dir.file("exports");
  const std::string moved_folder = dir.file("exports-moved");
  TempDir elsewhere;
  ASSERT_EQ(g_mkdir(chosen_folder.c_str(), 0700), 0);
  service_tests::write_text(chosen_folder + "/sprite.png", "the older export");

  // The folder is opened by its name here, before the swap. replace below writes through the
  // folder opened here and does not look up the name again.
  auto folder = services::OpenFolder::of(chosen_folder);
  ASSERT_TRUE(folder) << folder.error().message;
  // Between opening and writing, the folder goes and a link to elsewhere takes its name.
  ASSERT_EQ(g_rename(chosen_folder.c_str(), moved_folder.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.path().c_str(), chosen_folder.c_str()), 0);
  // The name "exports" now points at elsewhere, yet the write must still land in the folder that
  // was opened, which now lives at exports-moved.
  const auto written = folder->replace("sprite.png", bytes_of("the new export"));
  ASSERT_TRUE(written) << written.error().message;

  EXPECT_EQ(service_tests::read_text(moved_folder + "/sprite.png"), "the new export");
  EXPECT_EQ(service_tests::folder_names(moved_folder), std::vector<std::string>{"sprite.png"});
  EXPECT_TRUE(service_tests::folder_names(elsewhere.path()).empty());
}

// Swaps a file or folder for a symbolic link to another one and back, again
// and again on a thread of its own, until it is destroyed; each round ends
// with the original back under its name.
class LinkSwapper {
 public:
  // A symbolic link to other is made first. If that fails, the constructor throws before any
  // thread starts. Each round on the thread runs four renames: the original is moved to the aside
  // name, the link takes the original name, the link goes back, and the original returns. Between
  // the second and third renames the name points at other.
  LinkSwapper(const std::string& path, const std::string& other)
      : path_(path), aside_(path + "-aside"), link_(path + "-link") {
    if (symlink(other.c_str(), link_.c_str()) != 0) throw std::runtime_error("cannot make " + link_);
    thread_ = std::thread([this] {
      // stop_ is checked only at the top of the loop, so a round that has begun always finishes
      // all four renames.
      while (!stop_) {
        std::rename(path_.c_str(), aside_.c_str());
        std::rename(link_.c_str(), path_.c_str());
        std::rename(path_.c_str(), link_.c_str());
        std::rename(aside_.c_str(), path_.c_str());
        ++swaps_;
      }
    });
  }
  LinkSwapper(const LinkSwapper&) = delete;
  LinkSwapper& operator=(const LinkSwapper&) = delete;
  // join waits for the round in progress to end, so the original is back under its name before the
  // link is removed.
  ~LinkSwapper() {
    stop_ = true;
    thread_.join();
    g_unlink(link_.c_str());
  }
  int swaps() const { return swaps_; }

 private:
  std::string path_, aside_, link_;
  // Both fields are atomic because the swapping thread and the test thread both touch them.
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};

// Each write or read either fails, naming the chosen path, or reaches the
// chosen file; none reaches the other folder, however the swaps fall.
TEST_F(FileAccess, AChosenFolderOrFileSwappedForALinkWhileInUseLeadsNoWriteOrReadElsewhere) {
  const std::string folder = dir.file("exports");
  const std::string chosen = folder + "/sprite.png";
  TempDir elsewhere;
  const std::string other_file = elsewhere.file("sprite.png");
  ASSERT_EQ(g_mkdir(folder.c_str(), 0700), 0);
  service_tests::write_text(chosen, "the chosen export");
  service_tests::write_text(other_file, "not for the page");
  choose_to_save(chosen);

  struct Case {
    std::string what;
    std::string swapped, link_target;
    std::function<Reply()> use;
    std::string expected;
  };
  // Only a save choice is made, yet the read cases expect success, so a path chosen for saving can
  // also be read. The write case rewrites the content the file already holds, and a successful
  // write reply carries no bytes, which is why its expected text is "".
  const std::vector<Case> cases{
      {"writes, folder swapped", folder, elsewhere.path(),
       [&] { return write(chosen, bytes_of("the chosen export")); }, ""},
      {"reads, folder swapped", folder, elsewhere.path(), [&] { return read(chosen); }, "the chosen export"},
      {"reads, file swapped", chosen, other_file, [&] { return read(chosen); }, "the chosen export"},
  };
  // The rounds are repeated to give the swaps many chances to fall between the service's steps.
  constexpr int rounds = 10000;
  for (const Case& c : cases) {
    int failures = 0;
    {
      // The swapper lives only in this block, so it is stopped and the original is back in place
      // before the checks after the block.
      const LinkSwapper swapper(c.swapped, c.link_target);
      for (int i = 0; i < rounds; ++i) {
        const Reply reply = c.use();
        if (reply.kind == Reply::Kind::failure) {
          ++failures;
          ASSERT_NE(reply.failure.find(chosen), std::string::npos) << c.what << ": " << reply.failure;
          continue;
        }
        ASSERT_EQ(std::string(reply.bytes.begin(), reply.bytes.end()), c.expected) << c.what << " after " << i;
        // value_or("") makes a deleted other file fail this check too.
        ASSERT_EQ(service_tests::read_text(other_file).value_or(""), "not for the page") << c.what << " after " << i;
      }
      // At least one swap must have happened, or the loop tested nothing.
      EXPECT_GT(swapper.swaps(), 0) << c.what;
    }
    // Not every call may fail, so at least one call must have reached the chosen file while the
    // swaps ran.
    EXPECT_LT(failures, rounds) << c.what;
    EXPECT_EQ(service_tests::folder_names(elsewhere.path()), std::vector<std::string>{"sprite.png"}) << c.what;
    EXPECT_EQ(service_tests::read_text(chosen), "the chosen export") << c.what;
  }
}

TEST_F(FileAccess, ReadsAChosenFileAsItsExactBytes) {
  // The lengths are given explicitly because of the embedded NUL and the escaped bytes. For
  // example, "a\0b" is 3 bytes, where a C string would stop at 1.
  const std::vector<std::string> contents{
      std::string("\xEF\xBB\xBF{\"w\":2}", 10),            // UTF-8 with a byte-order mark
      std::string("{\"name\":\"bad \xC3\x28 \xFF\"}", 18),  // invalid UTF-8 sequences
      std::string(),                                      // an empty file
      std::string("a\0b", 3),
  };
  // Each file gets its own open choice before it is read.
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string path = dir.file("import" + std::to_string(i) + ".json");
    service_tests::write_text(path, contents[i]);
    choose_to_open(path);
    const Reply reply = read(path);
    ASSERT_EQ(reply.kind, Reply::Kind::bytes) << service_tests::failure_of(reply);
    EXPECT_EQ(std::string(reply.bytes.begin(), reply.bytes.end()), contents[i]) << i;
  }
}

TEST_F(FileAccess, RefusesToReadMoreThan64MiBNamingThePathAndTheLimit) {
  // This is 67108864 bytes. The failure text must name it as "64 MiB".
  constexpr off_t limit = 64 * 1024 * 1024;
  const std::string at_limit = dir.file("at-limit.json");
  const std::string over_limit = dir.file("over-limit.json");
  // Sparse files: large on paper, cheap on disk.
  for (const auto& [path, size] : {std::pair{at_limit, limit}, std::pair{over_limit, limit + 1}}) {
    service_tests::write_text(path, "");
    // truncate extends the empty file to the given size without writing data.
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    choose_to_open(path);
  }
  const Reply too_large = read(over_limit);
  ASSERT_EQ(too_large.kind, Reply::Kind::failure);
  EXPECT_NE(too_large.failure.find(over_limit), std::string::npos) << too_large.failure;
  EXPECT_NE(too_large.failure.find("64 MiB"), std::string::npos) << too_large.failure;

  // A file of exactly 64 MiB is read whole, so the limit is inclusive.
  const Reply whole = read(at_limit);
  ASSERT_EQ(whole.kind, Reply::Kind::bytes) << service_tests::failure_of(whole);
  EXPECT_EQ(whole.bytes.size(), static_cast<std::size_t>(limit));
}

TEST_F(FileAccess, AChosenFolderOrMissingFileFailsWithATextThatNamesIt) {
  // Both paths are chosen through the open dialog, so the failure below comes from what is at the
  // path, not from a missing choice.
  choose_to_open(dir.path());
  const std::string missing = dir.file("gone.json");
  choose_to_open(missing);
  for (const std::string& path : {dir.path(), missing}) {
    const Reply reply = read(path);
    ASSERT_EQ(reply.kind, Reply::Kind::failure) << path;
    EXPECT_NE(reply.failure.find(path), std::string::npos) << reply.failure;
  }
}

}  // namespace
}  // namespace tindrel::runtime
