// The five native services: file access, dialogs, key-value store, processes
// and opener, with the calls the shell itself makes on two of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tindrel/runtime/app.hpp"
#include "tindrel/runtime/service.hpp"

namespace tindrel::runtime {

enum class MessageKind { info, warning, error };

struct MessageBox {
  std::string message;
  std::optional<std::string> title;  // the product name when absent
  MessageKind kind = MessageKind::info;
};

class DialogService : public NativeService {
 public:
  config::Service kind() const noexcept override { return config::Service::dialogs; }
  // Shows a modal message box with one OK button, without a parent window, from
  // the main loop once the caller has returned; `on_closed` (may be empty) runs
  // when the user closes it. Callable from any thread.
  virtual void show_message(MessageBox box, std::function<void()> on_closed = {}) = 0;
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
