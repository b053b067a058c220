// What a native service sees of the window shell: one admitted command in, one
// answer out, and a few hooks into the application's life.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tindrel/config/capability.hpp"

namespace tindrel::runtime {

// One shell command that the bridge has checked and admitted.
struct CommandRequest {
  std::string command;
  nlohmann::json args;                        // the JSON arguments; null for a raw body
  // Arguments too large to parse into `args`, each as its value's JSON text
  // as it came, by name; the service checks it (see services/json_text.hpp).
  std::map<std::string, std::string> large_args;
  std::vector<std::uint8_t> body;             // the raw body (file_write_bytes)
  bool raw = false;                           // true when `body` is the argument
  std::map<std::string, std::string> headers; // named headers, names in lower case
  std::string window_label;
  std::string webview_label;
  std::vector<config::CommandGrant> grants;   // the grants that admitted it (no scopes here)
};

// A command's answer: a JSON value, raw bytes, or a plain failure text. A large
// value may come as its JSON text already written out, in pieces that the
// service keeps anyway, so that the answer copies none of it.
struct Reply {
  using Piece = std::shared_ptr<const std::string>;
  enum class Kind { json, json_text, bytes, failure };
  Kind kind = Kind::json;
  nlohmann::json value;             // Kind::json
  std::vector<std::uint8_t> bytes;  // Kind::bytes
  std::string failure;              // Kind::failure
  std::vector<Piece> pieces;        // Kind::json_text: the JSON text, one piece after another

  static Reply of(nlohmann::json value) { return {Kind::json, std::move(value), {}, {}, {}}; }
  static Reply none() { return of(nullptr); }
  static Reply of_bytes(std::vector<std::uint8_t> bytes) { return {Kind::bytes, nullptr, std::move(bytes), {}, {}}; }
  static Reply of_json_text(std::string text) {
    return of_json_pieces({std::make_shared<const std::string>(std::move(text))});
  }
  static Reply of_json_pieces(std::vector<Piece> pieces) { return {Kind::json_text, nullptr, {}, {}, std::move(pieces)}; }
  static Reply fail(std::string text) { return {Kind::failure, nullptr, {}, std::move(text), {}}; }
  // The whole JSON text of a Kind::json_text answer in one string.
  std::string json_text() const {
    std::string text;
    for (const Piece& piece : pieces) text += *piece;
    return text;
  }
};

// Completes one command. Call it exactly once, from any thread; the bridge hands
// the answer back to the page on the main loop.
using Responder = std::function<void(Reply)>;

class App;

// A native service. The bridge calls `handle` on a worker thread of the shell's
// pool, never on the main loop; anything that touches GTK goes back to the main
// loop with App::run_on_main. `handle` must not let an exception escape: the
// bridge catches any that does and answers it as a failure text.
class NativeService {
 public:
  virtual ~NativeService() = default;

  // The service whose commands this one carries out (matched with the command
  // check's catalogues by their command prefix).
  virtual config::Service kind() const noexcept = 0;

  // Scripts put into the top frame of the application's own pages before the
  // page's own scripts run, after the bridge object exists.
  virtual std::vector<std::string> page_scripts() const { return {}; }

  // Once, on the main thread, when the application has been built.
  virtual void attach(App& app) { (void)app; }

  // One admitted command; answer it through `respond`.
  virtual void handle(CommandRequest request, Responder respond) = 0;

  // On the main thread when the event loop is about to end, before it does.
  virtual void on_exit() {}
};

using ServicePtr = std::unique_ptr<NativeService>;

}  // namespace tindrel::runtime
