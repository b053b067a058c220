// The key-value store with its real file: round trip, format, place, damaged
// files kept aside, files changed by another program, the save at exit, and
// saves that survive being killed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/bounded_json.hpp"
#include "services/store_service.hpp"
#include "services_support.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime {
namespace {

using service_tests::ServiceHost;
using service_tests::TempDir;
using json = nlohmann::json;

constexpr auto store = config::Service::store;
const json sample_projects = json::array(
    {{{"id", "k3x9a"}, {"name", "Fox"}, {"updated", 1767225600000}, {"gridW", 2}, {"gridH", 1},
      {"pixels", json::array({json::array({{{"r", 255}, {"g", 128}, {"b", 0}, {"a", 0.5}}, nullptr})})},
      {"overlayPaths", json::array()}}});

// Short, so that a test of a folder held by another program ends soon.
constexpr std::chrono::milliseconds quick_lock_wait{300};

// The helper program of these tests (store_saver.cpp) with `args`, its
// standard input and output piped, not reaped.
struct Saver {
  GPid pid = 0;
  int in_fd = -1;
  int out_fd = -1;

  explicit Saver(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>(TINDREL_STORE_SAVER)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GError* raw_error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                  &in_fd, &out_fd, nullptr, &raw_error)) {
      throw std::runtime_error(GErrorPtr(raw_error)->message);
    }
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;
  // One the test did not wait for is stopped.
  ~Saver() {
    close(in_fd);
    close(out_fd);
    if (pid == 0) return;
    kill(pid, SIGKILL);
    finish();
  }

  // Its next line of output; empty once it has ended.
  std::string line() {
    std::string text;
    char c = 0;
    while (read(out_fd, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Its exit status as waitpid gives it.
  int finish() {
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(std::exchange(pid, 0));
    return status;
  }
};

// Another program that holds the store folder's lock, as one stopped half way
// through a save would, for as long as this lives.
class LockHolder {
 public:
  explicit LockHolder(const std::string& folder) : saver_({"hold", folder}) {
    if (saver_.line() != "held") throw std::runtime_error("the lock holder did not take the lock");
  }

 private:
  Saver saver_;
};

// A store_get answer as [value, exists], with a third element only for what
// the store says of an unreadable file.
Reply without_version(Reply reply) {
  if (reply.kind != Reply::Kind::json || reply.value.size() != 3) return reply;
  json& info = reply.value[2];
  info.erase("version");
  info.erase("unreadableSince");
  if (info.empty()) reply.value.erase(2);
  return reply;
}

class Store : public ::testing::Test {
 protected:
  Store() { host.add(services::make_store_service(quick_lock_wait)); }

  json load(const std::string& name) {
    const Reply reply = host.call(store, "store_load", {{"path", name}});
    EXPECT_EQ(reply.kind, Reply::Kind::json) << service_tests::failure_of(reply);
    EXPECT_TRUE(reply.value.is_number_integer()) << reply.value;
    return reply.value;
  }
  // [value, exists], and what the store says of an unreadable file; without the version.
  Reply get(const json& rid, const std::string& key) { return without_version(read(rid, key)); }
  // The whole answer: [value, exists, {version, ...}]; the value is left out for a `known` version.
  Reply read(const json& rid, const std::string& key, std::optional<std::uint64_t> known = std::nullopt) {
    json args{{"rid", rid}, {"key", key}};
    if (known) args["known"] = *known;
    return host.call(store, "store_get", std::move(args));
  }
  Reply set(const json& rid, const std::string& key, json value) {
    return host.call(store, "store_set", {{"rid", rid}, {"key", key}, {"value", std::move(value)}});
  }
  Reply save(const json& rid) { return host.call(store, "store_save", {{"rid", rid}}); }
  // Makes the library file a link to a file in `elsewhere` that holds `text`; answers that file.
  std::string link_library_to(const TempDir& elsewhere, std::string_view text) {
    const std::string target = elsewhere.file("synced-projects.json");
    service_tests::write_text(target, text);
    EXPECT_EQ(symlink(target.c_str(), dir.file("tindrel-projects.json").c_str()), 0);
    return target;
  }

  TempDir dir;
  ServiceHost host{dir.path()};
};

TEST_F(Store, KeepsTheLibraryInItsFileAsOneObjectIndentedByTwoSpaces) {
  const json rid = load("tindrel-projects.json");
  EXPECT_EQ(get(rid, "tindrel:projects").value, json::array({nullptr, false}));
  EXPECT_FALSE(g_file_test(dir.file("tindrel-projects.json").c_str(), G_FILE_TEST_EXISTS));

  ASSERT_EQ(set(rid, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
  EXPECT_EQ(get(rid, "tindrel:projects").value, json::array({sample_projects, true}));
  const Reply saved = save(rid);
  ASSERT_EQ(saved.kind, Reply::Kind::json) << service_tests::failure_of(saved);

  const auto text = service_tests::read_text(dir.file("tindrel-projects.json"));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, json({{"tindrel:projects", sample_projects}}).dump(2));
  EXPECT_EQ(text->substr(0, 24), "{\n  \"tindrel:projects\": ");
  EXPECT_EQ(service_tests::folder_names(dir.path()), std::vector<std::string>{"tindrel-projects.json"});

  // A later run finds it again.
  ServiceHost next_run(dir.path());
  next_run.add(make_store_service());
  const Reply reloaded = next_run.call(store, "store_load", {{"path", "tindrel-projects.json"}});
  const Reply got = without_version(next_run.call(store, "store_get", {{"rid", reloaded.value}, {"key", "tindrel:projects"}}));
  EXPECT_EQ(got.value, json::array({sample_projects, true}));
}

TEST_F(Store, AFileAlreadyOpenAnswersItsOpenStore) {
  const json first = load("tindrel-projects.json");
  ASSERT_EQ(set(first, "k", 1).kind, Reply::Kind::json);
  EXPECT_EQ(load("tindrel-projects.json"), first);
  EXPECT_EQ(load("./tindrel-projects.json"), first);
  const json other = load("other.json");
  EXPECT_NE(other, first);
  EXPECT_EQ(get(other, "k").value, json::array({nullptr, false}));
  EXPECT_EQ(get(first, "k").value, json::array({1, true}));
}

TEST_F(Store, RefusesNamesOutsideTheDataFolderWithAPlainText) {
  const std::vector<std::string> names{"/tmp/tindrel-projects.json", "../tindrel-projects.json",
                                       "a/../../tindrel-projects.json", "..", "", "folder/"};
  for (const std::string& name : names) {
    const Reply reply = host.call(store, "store_load", {{"path", name}});
    ASSERT_EQ(reply.kind, Reply::Kind::failure) << name;
    EXPECT_NE(reply.failure.find("\"" + name + "\""), std::string::npos) << reply.failure;
  }
  EXPECT_EQ(host.call(store, "store_load", {{"path", 7}}).kind, Reply::Kind::failure);
  EXPECT_TRUE(service_tests::folder_names(dir.path()).empty());
}

TEST_F(Store, AnUnknownHandleOrKeyOfTheWrongTypeFails) {
  const json rid = load("s.json");
  const json unknown = rid.get<std::int64_t>() + 100;
  EXPECT_EQ(get(unknown, "k").kind, Reply::Kind::failure);
  EXPECT_EQ(save(unknown).kind, Reply::Kind::failure);
  EXPECT_EQ(host.call(store, "store_get", {{"rid", rid}, {"key", 3}}).kind, Reply::Kind::failure);
  EXPECT_EQ(host.call(store, "store_set", {{"rid", rid}, {"key", "k"}}).kind, Reply::Kind::failure);
  EXPECT_EQ(host.call(store, "store_keys", {{"rid", rid}}).kind, Reply::Kind::failure);
}

// A file that is there but holds no JSON object reads as empty, and store_get
// says so and why; the first save keeps it aside and answers where.
TEST_F(Store, ADamagedFileLoadsEmptyAndIsKeptAsideBeforeTheFirstSave) {
  using namespace std::string_literals;
  struct Damaged {
    std::string text;
    std::string reason;
  };
  const std::vector<Damaged> damaged{
      {"{\"tindrel:projects\": [", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {"\"text\"", "not a JSON object"},
      {"{\"a\": \"\xFF\xFE\"}", "not JSON"},
      {"", "not JSON"},
      {"{\"tindrel:projects\": []}\0tail"s, "not JSON"},
      // Valid JSON, but nested deeper than any store may be.
      {"{\"a\": " + std::string(5000, '[') + std::string(5000, ']') + "}", "nested deeper than 256 levels"},
  };
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const std::string name = "damaged" + std::to_string(i) + ".json";
    const std::string file = dir.file(name);
    service_tests::write_text(file, damaged[i].text);
    const json rid = load(name);
    EXPECT_EQ(get(rid, "tindrel:projects").value,
              json::array({nullptr, false, {{"unreadable", file}, {"reason", damaged[i].reason}}}))
        << i;
    EXPECT_EQ(service_tests::read_text(file), damaged[i].text) << "loading alone must not touch the file";

    ASSERT_EQ(set(rid, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
    ::testing::internal::CaptureStderr();
    const Reply saved = save(rid);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(saved.kind, Reply::Kind::json) << service_tests::failure_of(saved);

    std::vector<std::string> kept;
    for (const std::string& entry : service_tests::folder_names(dir.path())) {
      if (entry.starts_with(name + ".unreadable-")) kept.push_back(entry);
    }
    ASSERT_EQ(kept.size(), 1u) << i;
    EXPECT_EQ(saved.value, json({{"keptAside", dir.file(kept[0])}}));
    EXPECT_EQ(service_tests::read_text(dir.file(kept[0])), damaged[i].text);
    EXPECT_EQ(json::parse(*service_tests::read_text(file)), json({{"tindrel:projects", sample_projects}}));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(file), std::string::npos) << said;
    EXPECT_NE(said.find(dir.file(kept[0])), std::string::npos) << said;

    // Only the first save sets it aside; then the file reads as it is.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(save(rid).value, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(get(rid, "tindrel:projects").value, json::array({sample_projects, true}));
  }
}

TEST_F(Store, AValueAsDeepAsACommandMayCarryLoadsAgain) {
  // The arguments {"value": v} are one level deeper than v, as is the file {"k": v}.
  json deepest = json::array();
  for (std::size_t level = 2; level < services::json_depth_limit; ++level) deepest = json::array({std::move(deepest)});
  ASSERT_EQ(services::json_depth(json({{"value", deepest}}).dump()), services::json_depth_limit);
  const json rid = load("deep.json");
  ASSERT_EQ(set(rid, "k", deepest).kind, Reply::Kind::json);
  ASSERT_EQ(save(rid).kind, Reply::Kind::json);

  ServiceHost next_run(dir.path());
  next_run.add(make_store_service());
  const Reply reloaded = next_run.call(store, "store_load", {{"path", "deep.json"}});
  const Reply got = without_version(next_run.call(store, "store_get", {{"rid", reloaded.value}, {"key", "k"}}));
  EXPECT_EQ(got.value, json::array({deepest, true}));
}

// The parser that reads command bodies and store files.
TEST(BoundedJson, RefusesTextsThatAreNotJsonOrNestTooDeep) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::optional<std::string> refused;  // the reason, or nothing when it parses
  };
  const std::vector<Case> cases{
      {R"({"a": 1})", std::nullopt},
      {R"({"a": "x\u0000y"})", std::nullopt},
      {"{\"a\": 1}\0garbage"s, "not JSON"},
      {"{\"a\": 1}\0"s, "not JSON"},
      {"{\"a\": \"x\0y\"}"s, "not JSON"},
      {"\0"s, "not JSON"},
      {R"({"a": )", "not JSON"},
      {std::string(300, '[') + std::string(300, ']'), "nested deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    const auto parsed = services::parse_bounded_json(c.text);
    if (c.refused) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().message, *c.refused) << c.text;
    } else {
      EXPECT_TRUE(parsed) << c.text;
    }
  }
}

TEST_F(Store, AStoreFileThatIsALinkIsWrittenThroughTheLink) {
  TempDir elsewhere;
  const std::string target = link_library_to(elsewhere, "{}");
  const json rid = load("tindrel-projects.json");
  ASSERT_EQ(set(rid, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
  ASSERT_EQ(save(rid).kind, Reply::Kind::json);
  EXPECT_TRUE(g_file_test(dir.file("tindrel-projects.json").c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(json::parse(*service_tests::read_text(target)), json({{"tindrel:projects", sample_projects}}));
}

TEST_F(Store, AnUnreadableFileBehindALinkIsKeptAsideBesideItAndTheLinkStays) {
  TempDir elsewhere;
  const std::string target = link_library_to(elsewhere, "{\"tindrel:projects\": [");
  const json rid = load("tindrel-projects.json");
  ASSERT_EQ(set(rid, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
  ::testing::internal::CaptureStderr();
  const Reply saved = save(rid);
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(saved.value.is_object()) << service_tests::failure_of(saved);
  const std::string kept = saved.value["keptAside"];
  EXPECT_TRUE(kept.starts_with(target + ".unreadable-")) << kept;
  EXPECT_EQ(service_tests::read_text(kept), "{\"tindrel:projects\": [");
  EXPECT_TRUE(g_file_test(dir.file("tindrel-projects.json").c_str(), G_FILE_TEST_IS_SYMLINK));
  EXPECT_EQ(json::parse(*service_tests::read_text(target)), json({{"tindrel:projects", sample_projects}}));
}

// The file's id: every write replaces the file with a new one.
ino_t inode_of(const std::string& file) {
  GStatBuf info{};
  return g_stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(Store, OnlyStoresWithChangesNotYetWrittenAreWrittenAtExit) {
  const json library = load("tindrel-projects.json");
  const json settings = load("nested/settings.json");
  ASSERT_EQ(set(library, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
  ASSERT_EQ(set(settings, "theme", "dark").kind, Reply::Kind::json);
  // Only read: no file is made for it.
  const json opened = load("opened.json");
  EXPECT_EQ(get(opened, "k").value, json::array({nullptr, false}));
  // Saved, then changed back to what its file holds: nothing left to write.
  const json saved = load("saved.json");
  ASSERT_EQ(set(saved, "k", 1).kind, Reply::Kind::json);
  ASSERT_EQ(save(saved).kind, Reply::Kind::json);
  ASSERT_EQ(set(saved, "k", 2).kind, Reply::Kind::json);
  ASSERT_EQ(set(saved, "k", 1).kind, Reply::Kind::json);
  const ino_t saved_file = inode_of(dir.file("saved.json"));
  EXPECT_EQ(service_tests::folder_names(dir.path()), std::vector<std::string>{"saved.json"});

  host.exit_services();
  EXPECT_EQ(json::parse(*service_tests::read_text(dir.file("tindrel-projects.json"))),
            json({{"tindrel:projects", sample_projects}}));
  EXPECT_EQ(json::parse(*service_tests::read_text(dir.file("nested/settings.json"))), json({{"theme", "dark"}}));
  EXPECT_FALSE(g_file_test(dir.file("opened.json").c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(inode_of(dir.file("saved.json")), saved_file) << "written again at exit";
}

// Two programs on one library, each with its own store service on the same file.
TEST_F(Store, TwoProgramsOnOneLibraryKeepEachOthersSaves) {
  ServiceHost other(dir.path());
  other.add(make_store_service());
  const auto other_call = [&](const std::string& command, json args) { return other.call(store, command, std::move(args)); };
  const json mine = load("tindrel-projects.json");
  const json theirs = other_call("store_load", {{"path", "tindrel-projects.json"}}).value;

  // One saves; the other sees it at its next read and keeps it when it saves.
  ASSERT_EQ(set(mine, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
  ASSERT_EQ(save(mine).kind, Reply::Kind::json);
  EXPECT_EQ(without_version(other_call("store_get", {{"rid", theirs}, {"key", "tindrel:projects"}})).value,
            json::array({sample_projects, true}));
  ASSERT_EQ(other_call("store_set", {{"rid", theirs}, {"key", "theirs"}, {"value", 2}}).kind, Reply::Kind::json);
  ASSERT_EQ(other_call("store_save", {{"rid", theirs}}).kind, Reply::Kind::json);
  EXPECT_EQ(get(mine, "theirs").value, json::array({2, true}));

  // A key set and not yet written stays on top of what the other wrote meanwhile.
  ASSERT_EQ(set(mine, "mine", 1).kind, Reply::Kind::json);
  ASSERT_EQ(other_call("store_set", {{"rid", theirs}, {"key", "mine"}, {"value", 0}}).kind, Reply::Kind::json);
  ASSERT_EQ(other_call("store_save", {{"rid", theirs}}).kind, Reply::Kind::json);
  EXPECT_EQ(get(mine, "mine").value, json::array({1, true}));

  // Both end, in either order: the first to end had nothing left to write, and
  // the second writes its own key over the file as the first left it.
  other.exit_services();
  host.exit_services();
  EXPECT_EQ(json::parse(*service_tests::read_text(dir.file("tindrel-projects.json"))),
            json({{"tindrel:projects", sample_projects}, {"theirs", 2}, {"mine", 1}}));
}

// One program's library, with a store service of its own on the library file.
// As the page does, it makes each change of a key from the version it last read
// or set of it; a key it never read is set without one.
class Program {
 public:
  explicit Program(const std::string& folder) : host_(folder) {
    host_.add(services::make_store_service(quick_lock_wait));
    rid_ = host_.call(store, "store_load", {{"path", "tindrel-projects.json"}}).value;
  }
  Reply get(const std::string& key = "tindrel:projects") {
    const Reply reply = host_.call(store, "store_get", {{"rid", rid_}, {"key", key}});
    if (reply.kind == Reply::Kind::json) versions_[key] = reply.value[2]["version"];
    return without_version(reply);
  }
  Reply set(json value, const std::string& key = "tindrel:projects") {
    json args{{"rid", rid_}, {"key", key}, {"value", std::move(value)}};
    if (versions_.contains(key)) args["version"] = versions_[key];
    const Reply reply = host_.call(store, "store_set", std::move(args));
    if (reply.kind == Reply::Kind::json && versions_.contains(key)) versions_[key] = reply.value["version"];
    return reply;
  }
  Reply save() { return host_.call(store, "store_save", {{"rid", rid_}}); }
  // What it writes at exit, and what it says on stderr meanwhile.
  std::string exit() {
    ::testing::internal::CaptureStderr();
    host_.exit_services();
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  ServiceHost host_;
  json rid_;
  std::map<std::string, json> versions_;
};

json projects_named(std::initializer_list<const char*> names) {
  json projects = json::array();
  for (const char* name : names) projects.push_back({{"id", name}, {"name", name}});
  return projects;
}

void expect_changed_by_another_program(const Reply& reply) {
  ASSERT_EQ(reply.kind, Reply::Kind::failure) << "accepted";
  EXPECT_NE(reply.failure.find("was changed by another program since \"tindrel:projects\" was read"),
            std::string::npos)
      << reply.failure;
}

// Both read the library and change it; whichever comes second, at its set or at
// its save, is refused, keeps nothing of its change, and reads and repeats it.
TEST_F(Store, OfTwoProgramsThatChangeTheLibraryFromOneReadTheSecondIsRefusedAndRepeats) {
  const std::string file = dir.file("tindrel-projects.json");
  for (const bool theirs_saved_before_my_set : {true, false}) {
    SCOPED_TRACE(theirs_saved_before_my_set ? "refused at the set" : "refused at the save");
    service_tests::write_text(file, json({{"tindrel:projects", projects_named({"first"})}}).dump(2));
    Program mine(dir.path());
    Program theirs(dir.path());
    ASSERT_EQ(mine.get().value[0], projects_named({"first"}));
    ASSERT_EQ(theirs.get().value[0], projects_named({"first"}));
    ASSERT_EQ(theirs.set(projects_named({"first", "theirs"})).kind, Reply::Kind::json);

    Reply refused;
    if (theirs_saved_before_my_set) {
      ASSERT_EQ(theirs.save().kind, Reply::Kind::json);
      refused = mine.set(projects_named({"first", "mine"}));
    } else {
      ASSERT_EQ(mine.set(projects_named({"first", "mine"})).kind, Reply::Kind::json);
      ASSERT_EQ(theirs.save().kind, Reply::Kind::json);
      refused = mine.save();
    }
    expect_changed_by_another_program(refused);
    const json theirs_only = json({{"tindrel:projects", projects_named({"first", "theirs"})}});
    EXPECT_EQ(json::parse(*service_tests::read_text(file)), theirs_only);
    // Nothing of the refused change is left to write, now or at exit.
    EXPECT_EQ(mine.get().value, json::array({projects_named({"first", "theirs"}), true}));
    EXPECT_EQ(mine.exit(), "");
    EXPECT_EQ(json::parse(*service_tests::read_text(file)), theirs_only);

    // Read again and repeated, the change keeps both.
    json projects = mine.get().value[0];
    projects.push_back(projects_named({"mine"})[0]);
    ASSERT_EQ(mine.set(projects).kind, Reply::Kind::json);
    ASSERT_EQ(mine.save().kind, Reply::Kind::json);
    EXPECT_EQ(json::parse(*service_tests::read_text(file)),
              json({{"tindrel:projects", projects_named({"first", "theirs", "mine"})}}));
  }
}

TEST_F(Store, OneProgramsOwnReadsAndSavesAndSetsWithoutAReadAreNoConflict) {
  Program mine(dir.path());
  // Its own save changes nothing it has read: a set after it needs no new read.
  const std::vector<json> steps{projects_named({"a"}), projects_named({"a", "b"}), projects_named({"a", "b", "c"})};
  ASSERT_EQ(mine.get().value, json::array({nullptr, false}));
  for (const json& projects : steps) {
    const Reply set = mine.set(projects);
    ASSERT_EQ(set.kind, Reply::Kind::json) << service_tests::failure_of(set);
    ASSERT_EQ(mine.save().kind, Reply::Kind::json);
  }
  ASSERT_EQ(mine.get().value[0], steps.back());
  ASSERT_EQ(mine.set(projects_named({"d"})).kind, Reply::Kind::json);
  ASSERT_EQ(mine.save().kind, Reply::Kind::json);

  // A key never read is written as set, whoever wrote it last.
  Program theirs(dir.path());
  ASSERT_EQ(theirs.set("light", "theme").kind, Reply::Kind::json);
  ASSERT_EQ(mine.set("dark", "theme").kind, Reply::Kind::json);
  ASSERT_EQ(theirs.save().kind, Reply::Kind::json);
  ASSERT_EQ(mine.save().kind, Reply::Kind::json);
  EXPECT_EQ(json::parse(*service_tests::read_text(dir.file("tindrel-projects.json"))),
            json({{"tindrel:projects", projects_named({"d"})}, {"theme", "dark"}}));
}

// Callers that read the library themselves and pass the version along, as the page does.
struct Caller {
  ServiceHost& host;
  json rid;

  json read(const std::string& key = "tindrel:projects") const {
    return host.call(store, "store_get", {{"rid", rid}, {"key", key}}).value;
  }
  Reply set(json value, const json& version, const std::string& key = "tindrel:projects") const {
    json args{{"rid", rid}, {"key", key}, {"value", std::move(value)}};
    if (!version.is_null()) args["version"] = version;
    return host.call(store, "store_set", std::move(args));
  }
  Reply save() const { return host.call(store, "store_save", {{"rid", rid}}); }
  // Reads, appends `name` and saves; answers the failure text, empty when saved.
  std::string append(const char* name) const {
    const json got = read();
    json projects = got[1] == true ? got[0] : json::array();
    projects.push_back(projects_named({name})[0]);
    Reply reply = set(projects, got[2]["version"]);
    if (reply.kind == Reply::Kind::json) reply = save();
    return reply.kind == Reply::Kind::json ? "" : reply.failure;
  }
};

// A change is checked against the read it was made from, whatever was read
// since: another program's save in between, then a list read, still refuses it.
TEST_F(Store, AChangeMadeFromAnOlderReadIsRefusedWhateverWasReadSince) {
  struct Case {
    std::string what;
    bool same_store;  // the other writer is a second caller of this store, as a reloaded page
  };
  for (const Case& c : {Case{"another program", false}, Case{"a reloaded page", true}}) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    ServiceHost mine_host(folder.path());
    mine_host.add(services::make_store_service(quick_lock_wait));
    ServiceHost their_host(folder.path());
    their_host.add(services::make_store_service(quick_lock_wait));
    const auto open = [](ServiceHost& host) {
      return host.call(store, "store_load", {{"path", "tindrel-projects.json"}}).value;
    };
    const Caller mine{mine_host, open(mine_host)};
    const Caller theirs = c.same_store ? Caller{mine_host, mine.rid} : Caller{their_host, open(their_host)};
    ASSERT_EQ(mine.append("first"), "");

    const json change_read = mine.read();
    ASSERT_EQ(theirs.append("Ext"), "");
    const json list_read = mine.read();  // the list shown again meanwhile
    EXPECT_EQ(list_read[0], projects_named({"first", "Ext"}));
    EXPECT_NE(list_read[2]["version"], change_read[2]["version"]);

    // An unversioned copy set first, as the page keeps a damaged list, goes too.
    ASSERT_EQ(mine.set("copy", nullptr, "aside").kind, Reply::Kind::json);
    const Reply refused = mine.set(projects_named({"first", "Mine"}), change_read[2]["version"]);
    ASSERT_EQ(refused.kind, Reply::Kind::failure) << "accepted";
    EXPECT_TRUE(refused.failure.starts_with("store-conflict: ")) << refused.failure;
    mine_host.exit_services();
    const std::string file = folder.file("tindrel-projects.json");
    EXPECT_EQ(json::parse(*service_tests::read_text(file)), json({{"tindrel:projects", projects_named({"first", "Ext"})}}));

    // Made again from a fresh read, both are kept.
    ASSERT_EQ(mine.append("Mine"), "");
    EXPECT_EQ(json::parse(*service_tests::read_text(file))["tindrel:projects"], projects_named({"first", "Ext", "Mine"}));
  }
}

TEST_F(Store, AReadOfAVersionTheCallerHoldsAnswersNoValue) {
  const Caller mine{host, load("tindrel-projects.json")};
  ASSERT_EQ(mine.append("first"), "");
  const json got = mine.read();
  const json again = host.call(store, "store_get", {{"rid", mine.rid}, {"key", "tindrel:projects"}, {"known", got[2]["version"]}}).value;
  EXPECT_EQ(again, json::array({nullptr, true, {{"version", got[2]["version"]}, {"unchanged", true}}}));
  // The version a set answers is the one the next read holds.
  const Reply set = mine.set(projects_named({"first", "second"}), got[2]["version"]);
  ASSERT_EQ(set.kind, Reply::Kind::json);
  ASSERT_EQ(mine.save().kind, Reply::Kind::json);
  EXPECT_EQ(mine.read()[2]["version"], set.value["version"]);
}

// A file-sync tool puts its copy in place without the folder's lock, after the
// save has read the file and before its rename: the save reads that file and
// makes its change again on it, or is refused when it changed the same key.
TEST_F(Store, AFilePutInPlaceWhileASaveWritesIsReadAndTheChangeMadeOnIt) {
  struct Case {
    std::string what;
    json landing;   // what the other program's file holds
    json expected;  // the file afterwards
    bool refused;
  };
  const json first = projects_named({"first"});
  const std::vector<Case> cases{
      {"another key", {{"tindrel:projects", first}, {"theme", "dark"}},
       {{"tindrel:projects", projects_named({"first", "Mine"})}, {"theme", "dark"}}, false},
      {"the same key", {{"tindrel:projects", projects_named({"first", "Synced"})}},
       {{"tindrel:projects", projects_named({"first", "Synced"})}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    const std::string file = folder.file("tindrel-projects.json");
    service_tests::write_text(file, json({{"tindrel:projects", first}}).dump(2));
    const std::string landing = folder.file("synced.tmp");
    service_tests::write_text(landing, c.landing.dump(2));
    ServiceHost host_of_mine(folder.path());
    host_of_mine.add(services::make_store_service(quick_lock_wait, [&] { g_rename(landing.c_str(), file.c_str()); }));
    const Caller mine{host_of_mine, host_of_mine.call(store, "store_load", {{"path", "tindrel-projects.json"}}).value};
    const std::string failure = mine.append("Mine");
    EXPECT_EQ(failure.starts_with("store-conflict: "), c.refused) << failure;
    EXPECT_EQ(json::parse(*service_tests::read_text(file)), c.expected);
  }
}

TEST_F(Store, AtExitAValueAnotherProgramChangedSinceItWasReadIsLeftAsThatProgramWroteIt) {
  Program mine(dir.path());
  Program theirs(dir.path());
  ASSERT_EQ(mine.get().value, json::array({nullptr, false}));
  ASSERT_EQ(mine.set(projects_named({"mine"})).kind, Reply::Kind::json);
  ASSERT_EQ(mine.set("dark", "theme").kind, Reply::Kind::json);
  ASSERT_EQ(theirs.get().value, json::array({nullptr, false}));
  ASSERT_EQ(theirs.set(projects_named({"theirs"})).kind, Reply::Kind::json);
  ASSERT_EQ(theirs.save().kind, Reply::Kind::json);

  const std::string said = mine.exit();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("changed by another program since \"tindrel:projects\" was read"), std::string::npos) << said;
  EXPECT_EQ(json::parse(*service_tests::read_text(dir.file("tindrel-projects.json"))),
            json({{"tindrel:projects", projects_named({"theirs"})}, {"theme", "dark"}}));
}

// Two processes change the library as the page does, each retrying when the
// other came between: every change a save confirmed is in the file at the end.
TEST_F(Store, TwoProcessesChangingTheLibraryInALoopLoseNoSavedChange) {
  constexpr int rounds = 300;
  Saver first({"append", dir.path(), "first", std::to_string(rounds)});
  Saver second({"append", dir.path(), "second", std::to_string(rounds)});
  const std::string first_conflicts = first.line();
  const std::string second_conflicts = second.line();
  for (Saver* saver : {&first, &second}) {
    const int status = saver->finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed for another reason";
  }
  RecordProperty("conflicts", first_conflicts + " and " + second_conflicts);

  const json projects = json::parse(*service_tests::read_text(dir.file("tindrel-projects.json")))["tindrel:projects"];
  std::map<std::string, std::vector<int>> rounds_by;
  for (const json& entry : projects) rounds_by[entry["by"]].push_back(entry["round"]);
  std::vector<int> every(rounds);
  std::iota(every.begin(), every.end(), 0);
  EXPECT_EQ(rounds_by["first"], every);
  EXPECT_EQ(rounds_by["second"], every);
  EXPECT_EQ(projects.size(), 2u * rounds);
}

// The file changed behind the store's back: each change is read before the next answer.
TEST_F(Store, AFileChangedOnDiskIsReadAgainBeforeTheNextAnswer) {
  const std::string file = dir.file("tindrel-projects.json");
  struct Change {
    std::string what;
    std::function<void()> change;
    json expected;  // the pair store_get answers for "k" afterwards
  };
  const std::vector<Change> changes{
      {"replaced by a backup", [&] { service_tests::write_text(file, R"({"k": "backup"})"); },
       json::array({"backup", true})},
      {"rewritten in place",
       [&] {
         FILE* f = std::fopen(file.c_str(), "r+");
         std::fputs(R"({"k": "in place"})", f);
         std::fclose(f);
       },
       json::array({"in place", true})},
      {"removed", [&] { g_unlink(file.c_str()); }, json::array({nullptr, false})},
      {"made again", [&] { service_tests::write_text(file, R"({"k": [1, 2]})"); }, json::array({json::array({1, 2}), true})},
  };
  service_tests::write_text(file, R"({"k": "first"})");
  const json rid = load("tindrel-projects.json");
  ASSERT_EQ(get(rid, "k").value, json::array({"first", true}));
  for (const Change& c : changes) {
    c.change();
    EXPECT_EQ(get(rid, "k").value, c.expected) << c.what;
  }
  // A damaged file read again is kept aside before the next save, as at the start.
  service_tests::write_text(file, "{\"k\": ");
  EXPECT_EQ(get(rid, "k").value, json::array({nullptr, false, {{"unreadable", file}, {"reason", "not JSON"}}}));
  ASSERT_EQ(set(rid, "n", 1).kind, Reply::Kind::json);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(save(rid).kind, Reply::Kind::json);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("was not readable as JSON"), std::string::npos);
  EXPECT_EQ(json::parse(*service_tests::read_text(file)), json({{"n", 1}}));
}

TEST_F(Store, OpeningAStoreRemovesWhatInterruptedWritesLeftInItsFolder) {
  struct Entry {
    std::string name;
    bool removed;  // only files named exactly as a write names its temporary file
  };
  const std::vector<Entry> entries{
      {".tindrel-write-Ab3xYz", true},         {".tindrel-write-0x9ZzQ", true},
      {".tindrel-write-my-notes.txt", false},  {".tindrel-write-abc", false},
      {".tindrel-write-Ab3xYz7", false},       {".tindrel-write-Ab-xYz", false},
      {".tindrel-write-", false},              {"tindrel-write-Ab3xYz", false},
      {"notes.tindrel-write-Ab3xYz", false},   {"nested/.tindrel-write-Ab3xYz", false},
  };
  ASSERT_EQ(g_mkdir(dir.file("nested").c_str(), 0700), 0);
  for (const Entry& entry : entries) service_tests::write_text(dir.file(entry.name), "{\"half");
  // A folder and a link of that name are no files a write left.
  ASSERT_EQ(g_mkdir(dir.file(".tindrel-write-Folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink(dir.file("notes.tindrel-write-Ab3xYz").c_str(), dir.file(".tindrel-write-Link01").c_str()), 0);

  load("tindrel-projects.json");
  for (const Entry& entry : entries) {
    EXPECT_EQ(g_file_test(dir.file(entry.name).c_str(), G_FILE_TEST_EXISTS), !entry.removed) << entry.name;
  }
  EXPECT_TRUE(g_file_test(dir.file(".tindrel-write-Folder").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(g_file_test(dir.file(".tindrel-write-Link01").c_str(), G_FILE_TEST_IS_SYMLINK));
}

TEST_F(Store, AStoreFileThatIsALinkHasItsLeftoversRemovedWhereItIsWritten) {
  TempDir elsewhere;
  link_library_to(elsewhere, "{}");
  service_tests::write_text(elsewhere.file(".tindrel-write-Ab3xYz"), "{\"half");
  service_tests::write_text(dir.file(".tindrel-write-Cd4xYz"), "{\"half");

  load("tindrel-projects.json");
  EXPECT_EQ(service_tests::folder_names(elsewhere.path()), std::vector<std::string>{"synced-projects.json"});
  EXPECT_TRUE(g_file_test(dir.file(".tindrel-write-Cd4xYz").c_str(), G_FILE_TEST_EXISTS))
      << "no write of this store goes to the link's own folder";
}

// Another program holds the folder's lock and does not let go (it was stopped
// half way through a save): every command ends, and the file stays as it was.
TEST_F(Store, AFolderHeldByAnotherProgramFailsTheSaveAndStillLetsTheFileBeRead) {
  const std::string file = dir.file("tindrel-projects.json");
  const std::string before = json({{"tindrel:projects", sample_projects}}).dump(2);
  service_tests::write_text(file, before);
  service_tests::write_text(dir.file(".tindrel-write-Ab3xYz"), "{\"half");
  const LockHolder holder(dir.path());

  const json rid = load("tindrel-projects.json");
  EXPECT_EQ(get(rid, "tindrel:projects").value, json::array({sample_projects, true}));
  EXPECT_TRUE(g_file_test(dir.file(".tindrel-write-Ab3xYz").c_str(), G_FILE_TEST_EXISTS))
      << "a leftover may be a write under way";

  ASSERT_EQ(set(rid, "tindrel:projects", json::array()).kind, Reply::Kind::json);
  const Reply saved = save(rid);
  ASSERT_EQ(saved.kind, Reply::Kind::failure);
  EXPECT_NE(saved.failure.find("is in use by another program"), std::string::npos) << saved.failure;
  EXPECT_NE(saved.failure.find("\"" + file + "\""), std::string::npos) << saved.failure;
  EXPECT_EQ(get(rid, "tindrel:projects").value, json::array({sample_projects, true})) << "the failed change stays unsaved";

  ASSERT_EQ(set(rid, "other", 1).kind, Reply::Kind::json);
  ::testing::internal::CaptureStderr();
  host.exit_services();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("is in use by another program"), std::string::npos) << said;
  EXPECT_EQ(service_tests::read_text(file), before);
}

// Files this process writes may hold no more than `bytes` while it lives: a
// longer write fails as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{.rlim_cur = bytes, .rlim_max = before_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }

 private:
  rlimit before_{};
  void (*signal_before_)(int) = nullptr;
};

// A write that fails leaves the store as its file: nothing of it is written
// later, at exit, behind the page's back.
TEST_F(Store, ASaveThatCannotWriteLeavesNothingToWriteAtExit) {
  const std::string file = dir.file("tindrel-projects.json");
  const std::string before = json({{"tindrel:projects", json::array()}}).dump(2);
  service_tests::write_text(file, before);
  const json rid = load("tindrel-projects.json");
  ASSERT_EQ(set(rid, "tindrel:projects", sample_projects).kind, Reply::Kind::json);
  {
    const FileSizeLimit limit(before.size());
    const Reply saved = save(rid);
    ASSERT_EQ(saved.kind, Reply::Kind::failure);
    EXPECT_NE(saved.failure.find("Cannot write"), std::string::npos) << saved.failure;
  }
  EXPECT_EQ(get(rid, "tindrel:projects").value, json::array({json::array(), true}));
  ::testing::internal::CaptureStderr();
  host.exit_services();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "it tried again at exit";
  EXPECT_EQ(service_tests::read_text(file), before);
}

// Kills a process that saves in a loop at many moments; the store file must
// always hold a whole JSON object.
TEST_F(Store, AProcessKilledWhileSavingLeavesAWholeFile) {
  const std::string file = dir.file("tindrel-projects.json");
  GRand* rand = g_rand_new_with_seed(20261217);
  const GLibPtr<GRand, g_rand_free> random(rand);
  int parsed = 0;
  for (int round = 0; round < 25; ++round) {
    Saver saver({dir.path()});
    // Wait for "saving", then let it run a little while before the kill.
    ASSERT_EQ(saver.line(), "saving");
    g_usleep(static_cast<gulong>(g_rand_int_range(random.get(), 0, 40000)));
    ASSERT_EQ(kill(saver.pid, SIGKILL), 0);
    ASSERT_TRUE(WIFSIGNALED(saver.finish())) << "the saver stopped on its own";

    const auto text = service_tests::read_text(file);
    ASSERT_TRUE(text) << "round " << round;
    json contents;
    ASSERT_NO_THROW(contents = json::parse(*text)) << "round " << round << ": " << text->substr(0, 200);
    ASSERT_TRUE(contents.is_object());
    ASSERT_TRUE(contents["tindrel:projects"].is_array());
    ++parsed;
  }
  EXPECT_EQ(parsed, 25);
  // The next start takes away a temporary file that the last kill left.
  load("tindrel-projects.json");
  EXPECT_EQ(service_tests::folder_names(dir.path()), std::vector<std::string>{"tindrel-projects.json"});
}

}  // namespace
}  // namespace tindrel::runtime
