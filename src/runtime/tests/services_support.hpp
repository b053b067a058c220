// Shared pieces of the services' tests: a stand-in application that runs
// services outside the window shell, a recorder of replies, answers to dialogs
// and temporary folders.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tindrel/config/app_context.hpp"
#include "tindrel/config/glib_ptr.hpp"
#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/menu.hpp"
#include "tindrel/runtime/service.hpp"
#include "tindrel/runtime/services.hpp"
#include "shell_support.hpp"

namespace tindrel::runtime::service_tests {

using testing::run_until;

// A folder of its own under the system's temporary folder, removed with all it holds.
class TempDir {
 public:
  TempDir() {
    GError* raw_error = nullptr;
    gchar* made = g_dir_make_tmp("tindrel-services-XXXXXX", &raw_error);
    const GErrorPtr error(raw_error);
    if (made == nullptr) throw std::runtime_error(error->message);
    path_ = made;
    g_free(made);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { remove_tree(path_); }

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  static void remove_tree(const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
      if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
        const GDirPtr owned(dir);
        while (const char* name = g_dir_read_name(dir)) remove_tree(path + "/" + name);
      }
      g_rmdir(path.c_str());
    } else {
      g_unlink(path.c_str());
    }
  }
  std::string path_;
};

inline void write_text(const std::string& path, std::string_view text) {
  GError* raw_error = nullptr;
  if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), &raw_error)) {
    const GErrorPtr error(raw_error);
    throw std::runtime_error(error->message);
  }
}

inline std::optional<std::string> read_text(const std::string& path) {
  gchar* raw = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &raw, &length, nullptr)) return std::nullopt;
  const GCharPtr owned(raw);
  return std::string(raw, length);
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_names(const std::string& path) {
  std::vector<std::string> names;
  if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
    const GDirPtr owned(dir);
    while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Replies as a service gave them, in order.
class Replies {
 public:
  Responder responder() {
    return [state = state_](Reply reply) { state->push_back(std::move(reply)); };
  }
  std::size_t size() const { return state_->size(); }
  const Reply& last() const { return state_->back(); }
  bool wait_for(std::size_t count) const {
    return run_until([&] { return state_->size() >= count; });
  }

 private:
  std::shared_ptr<std::vector<Reply>> state_ = std::make_shared<std::vector<Reply>>();
};

// Runs the services as the window shell would, without windows: tasks for the
// main loop go to the default main context, which the tests iterate.
class ServiceHost final : public App {
 public:
  explicit ServiceHost(std::string data_dir)
      : context_(config::build_app_context(config::embedded_asset_table())), data_dir_(std::move(data_dir)) {
    gtk_init_check(nullptr, nullptr);  // for the dialogs and web views
  }

  // Registers and attaches `service`; answers it for the test to use.
  template <class T = NativeService>
  T& add(ServicePtr service) {
    services_.push_back(std::move(service));
    services_.back()->attach(*this);
    return dynamic_cast<T&>(*services_.back());
  }

  // Sends one command to its service and waits for the reply.
  Reply call(config::Service kind, CommandRequest request) {
    NativeService* target = service(kind);
    if (target == nullptr) throw std::logic_error("no such service");
    if (request.window_label.empty()) request.window_label = "main";
    Replies replies;
    target->handle(std::move(request), replies.responder());
    if (!replies.wait_for(1)) throw std::runtime_error("the service did not answer in time");
    Reply reply = replies.last();
    // An answer written out as JSON text reaches the page as the value it stands for.
    if (reply.kind == Reply::Kind::json_text) reply = Reply::of(nlohmann::json::parse(reply.json_text()));
    return reply;
  }

  Reply call(config::Service kind, std::string command, nlohmann::json args) {
    CommandRequest request;
    request.command = std::move(command);
    request.args = std::move(args);
    return call(kind, std::move(request));
  }

  void exit_services() {
    for (auto& service : services_) service->on_exit();
  }

  const config::AppContext& context() const noexcept override { return context_; }
  Window* window(std::string_view) noexcept override { return nullptr; }
  std::vector<Window*> windows() noexcept override { return {}; }
  Result<Window*> create_window(const config::WindowSpec&) override {
    return config::fail(Error{"the services' test host has no windows"});
  }
  NativeService* service(config::Service kind) noexcept override {
    for (auto& service : services_) {
      if (service->kind() == kind) return service.get();
    }
    return nullptr;
  }
  void run_on_main(std::function<void()> task) override {
    auto* owned = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  Result<Done> emit(std::string_view, const nlohmann::json&) override { return Done{}; }
  void listen(std::string, EventListener) override {}
  std::string app_data_dir() const override { return data_dir_; }
  Result<Done> set_menu_bar(std::unique_ptr<MenuBar>) override { return Done{}; }
  void set_menu_handler(MenuHandler) override {}
  void set_close_guard(std::string) override {}
  void request_exit(int) override {}

 private:
  config::AppContext context_;
  std::string data_dir_;
  std::vector<ServicePtr> services_;
};

inline std::string failure_of(const Reply& reply) {
  return reply.kind == Reply::Kind::failure ? reply.failure : "(no failure: the command succeeded)";
}

}  // namespace tindrel::runtime::service_tests

namespace tindrel::runtime::service_tests {

// Answers dialogs from lists the test fills, and keeps what it was asked.
class ScriptedAnswers final : public DialogAnswers {
 public:
  std::vector<std::optional<std::string>> saves;     // answered in order; cancelled when used up
  std::vector<std::vector<std::string>> opens;       // likewise
  std::vector<SaveDialogRequest> save_requests;
  std::vector<OpenDialogRequest> open_requests;
  std::vector<MessageBox> messages;

  std::optional<std::string> save(const SaveDialogRequest& request) override {
    save_requests.push_back(request);
    if (saves.empty()) return std::nullopt;
    auto answer = saves.front();
    saves.erase(saves.begin());
    return answer;
  }
  std::vector<std::string> open(const OpenDialogRequest& request) override {
    open_requests.push_back(request);
    if (opens.empty()) return {};
    auto answer = opens.front();
    opens.erase(opens.begin());
    return answer;
  }
  void message(const MessageBox& box) override { messages.push_back(box); }
};

// The application with the five services as the program registers them, over
// `context`; dialogs are answered by `answers`.
class ServicesHost {
 public:
  ServicesHost(config::AppContext context, std::shared_ptr<ScriptedAnswers> answers) {
    auto dialogs = make_dialog_service();
    dynamic_cast<DialogService&>(*dialogs).answer_with(std::move(answers));
    auto built = AppBuilder()
                     .service(make_file_access_service())
                     .service(std::move(dialogs))
                     .service(make_store_service())
                     .service(make_process_service())
                     .service(make_opener_service(true))
                     .build(std::move(context));
    if (!built) throw std::runtime_error(built.error().message);
    runnable_ = std::move(built).value();
  }

  // Runs the loop; `scenario` gets the page's view once it has loaded.
  int run(const std::function<void(WebKitWebView*)>& scenario, std::string_view ready_title) {
    return runnable_->run([&](App& app, RunEvent event) {
      if (event != RunEvent::ready) return;
      Window* main = app.window("main");
      if (main == nullptr) {
        ADD_FAILURE() << "no window main";
      } else if (!testing::wait_for_title(main->web_view(), ready_title)) {
        ADD_FAILURE() << "the page did not get ready; its title is " << testing::title_of(main->web_view());
      } else {
        scenario(main->web_view());
      }
      app.request_exit(0);
    });
  }

 private:
  std::unique_ptr<RunnableApp> runnable_;
};

}  // namespace tindrel::runtime::service_tests
