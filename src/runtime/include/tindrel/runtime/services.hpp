// The five native services: file access, dialogs, key-value store, processes
// and opener, with the calls the shell itself makes on two of them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/service.hpp"

namespace tindrel::runtime {

enum class MessageKind { info, warning, error };

struct MessageBox {
  std::string message;
  std::optional<std::string> title;  // the product name when absent
  MessageKind kind = MessageKind::info;
};

// A file-type filter of a save or open dialog: its label and its extensions
// without the dot.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct SaveDialogRequest {
  std::string default_name;
  std::vector<FileFilter> filters;
};

struct OpenDialogRequest {
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
};

// Answers dialogs in place of the user, for tests. Called on the main loop;
// every path answered joins the file-access scope as a chosen one would.
class DialogAnswers {
 public:
  virtual ~DialogAnswers() = default;
  // The chosen path, or nothing for a cancelled dialog.
  virtual std::optional<std::string> save(const SaveDialogRequest& request) = 0;
  // The chosen paths; none for a cancelled dialog.
  virtual std::vector<std::string> open(const OpenDialogRequest& request) = 0;
  // Sees the box that would have been shown; it counts as closed at once.
  virtual void message(const MessageBox& box) = 0;
};

class DialogService : public NativeService {
 public:
  config::Service kind() const noexcept override { return config::Service::dialogs; }
  // Shows a modal message box with one OK button, without a parent window, from
  // the main loop once the caller has returned; `on_closed` (may be empty) runs
  // when the user closes it. Callable from any thread.
  virtual void show_message(MessageBox box, std::function<void()> on_closed = {}) = 0;
  // From now on `answers` answers every dialog instead of the user; nullptr
  // brings the real dialogs back. Callable from any thread.
  virtual void answer_with(std::shared_ptr<DialogAnswers> answers) = 0;
};

class OpenerService : public NativeService {
 public:
  config::Service kind() const noexcept override { return config::Service::opener; }
  // Opens a web address with the desktop's default handler, without waiting.
  virtual Result<Done> open_url(std::string_view url) = 0;
};

ServicePtr make_file_access_service();
ServicePtr make_dialog_service();
ServicePtr make_store_service();
ServicePtr make_process_service();
// With `link_script`, the opener puts its link hand-off script into every page.
ServicePtr make_opener_service(bool link_script);

}  // namespace tindrel::runtime
