// An App that records what the menu code asks of it, for tests without a display.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/menu.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::shell::testing {

using namespace runtime;

// The cases' nullptr payloads compare equal to a null JSON payload; the defaulted == compares the
// event, then the payload.
struct Emitted {
  std::string event;
  nlohmann::json payload;
  friend bool operator==(const Emitted&, const Emitted&) = default;
};

// Commands always get a failure reply. show_message stores the box and its callback without
// calling it, so a test can check whether a callback was passed.
class RecordingDialogs final : public DialogService {
 public:
  void handle(CommandRequest, Responder respond) override { respond(Reply::fail("not here")); }
  void show_message(MessageBox box, std::function<void()> on_closed) override {
    shown.push_back(std::move(box));
    closers.push_back(std::move(on_closed));
  }
  void answer_with(std::shared_ptr<DialogAnswers>) override {}
  std::vector<MessageBox> shown;
  std::vector<std::function<void()>> closers;
};

// The url is recorded before `fails` is checked, so failed opens still appear in `opened`.
class RecordingOpener final : public OpenerService {
 public:
  void handle(CommandRequest, Responder respond) override { respond(Reply::fail("not here")); }
  Result<Done> open_url(std::string_view url) override {
    opened.emplace_back(url);
    if (fails) return config::fail(Error{"no handler for web addresses"});
    return Done{};
  }
  std::vector<std::string> opened;
  bool fails = false;
};

// The GTK and WebKit handles are null, so code run against this window must not touch them.
class FakeWindow final : public Window {
 public:
  const std::string& label() const noexcept override { return label_; }
  GtkWindow* gtk_window() const noexcept override { return nullptr; }
  WebKitWebView* web_view() const noexcept override { return nullptr; }
  void set_menu_widget(GtkWidget*) override {}
  void load_uri(std::string_view) override {}

 private:
  std::string label_ = "main";
};

class FakeApp final : public App {
 public:
  // Any call ends the test process.
  const config::AppContext& context() const noexcept override { std::abort(); }  // not used by the menu code
  // Only the label "main" finds a window, and only while has_main_window is set.
  Window* window(std::string_view label) noexcept override {
    return has_main_window && label == "main" ? &main_window : nullptr;
  }
  std::vector<Window*> windows() noexcept override {
    if (!has_main_window) return {};
    return {&main_window};
  }
  Result<Window*> create_window(const config::WindowSpec&) override {
    return config::fail(Error{"no windows here"});
  }
  // Only the dialog and opener services exist; every other kind is null.
  NativeService* service(config::Service kind) noexcept override {
    if (kind == config::Service::dialogs) return &dialogs;
    if (kind == config::Service::opener) return &opener;
    return nullptr;
  }
  // Runs the task at once on the calling thread, so the effects of dispatch are visible as soon as
  // the call returns.
  void run_on_main(std::function<void()> task) override { task(); }
  Result<Done> emit(std::string_view event, const nlohmann::json& payload) override {
    emitted.push_back({std::string(event), payload});
    if (emit_fails) return config::fail(Error{"no page"});
    return Done{};
  }
  void listen(std::string, EventListener) override {}
  std::string app_data_dir() const override { return "/nonexistent"; }
  // A refused bar is dropped rather than stored, so menu_bar stays empty.
  Result<Done> set_menu_bar(std::unique_ptr<MenuBar> bar) override {
    if (menu_bar_refused) return config::fail(Error{"the menu bar cannot be shown"});
    menu_bar = std::move(bar);
    return Done{};
  }
  void set_menu_handler(MenuHandler handler) override { menu_handler = std::move(handler); }
  void set_close_guard(std::string script) override { close_guard = std::move(script); }
  // Records the status instead of ending anything, so tests can see which status was asked for.
  void request_exit(int status) override { exit_requests.push_back(status); }

  bool has_main_window = true;
  bool emit_fails = false;
  bool menu_bar_refused = false;
  FakeWindow main_window;
  RecordingDialogs dialogs;
  RecordingOpener opener;
  std::vector<Emitted> emitted;
  std::unique_ptr<MenuBar> menu_bar;
  MenuHandler menu_handler;
  std::string close_guard;
  std::vector<int> exit_requests;
};

}  // namespace tindrel::shell::testing
