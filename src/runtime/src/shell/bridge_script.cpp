/*
 * Builds the script that the shell puts into the application's pages, by filling the four
 * placeholders of a fixed template with quoted string literals: the application's origin, this
 * run's key, the IPC base address and the key's header name. The filled script runs only in a top
 * frame whose origin equals the application's. It sends each invoke as a POST to the base followed
 * by the encoded command name, with the key in its header. Page callbacks go into a map under
 * numbers that count up from 1, and the shell reaches them through __callback.
 */
#include "shell/bridge_script.hpp"

#include "shell/ipc_protocol.hpp"
#include "tindrel/config/url_scheme.hpp"

namespace tindrel::runtime {

namespace {

// Kept as one piece so that it reads as the script it is. The placeholders are
// replaced with JSON string literals.
constexpr std::string_view script_template = R"js((() => {
  "use strict";
  if (window.top !== window || location.origin !== @ORIGIN@) return;
  const key = @KEY@;
  const base = @IPC_BASE@;
  const keyHeader = @KEY_HEADER@;
  // Everything that touches the key is taken here, before any page script
  // runs, and the key only ever goes into records without a prototype: a page
  // script that replaces fetch, or puts a setter or getter on Object.prototype
  // (for the key's header or for one of fetch's options), sees nothing of it.
  const send = window.fetch.bind(window);
  const record = Object.create.bind(Object, null);
  const namesOf = Object.keys;
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const callbacks = new Map();
  let nextCallback = 1;

  const textOf = (failure) =>
    typeof failure === "string" ? failure
      : failure && typeof failure.message === "string" ? failure.message : String(failure);
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

  async function call(command, args, options) {
    const headers = record();
    const extra = options && options.headers;
    if (extra) {
      for (const name of namesOf(extra)) {
        if (String(name).toLowerCase() !== keyHeader) headers[name] = String(extra[name]);
      }
    }
    let body;
    if (isBytes(args)) {
      body = args;
      headers["Content-Type"] = "application/octet-stream";
    } else {
      body = toJson(args === undefined ? {} : args);
      headers["Content-Type"] = "application/json";
    }
    headers[keyHeader] = key;
    const init = record();
    init.method = "POST";
    init.headers = headers;
    init.body = body;
    const response = await send(base + encodeURIComponent(String(command)), init);
    if (!response.ok) throw await response.text();
    const type = response.headers.get("Content-Type") || "";
    if (type.startsWith("application/octet-stream")) return await response.arrayBuffer();
    const text = await response.text();
    return text === "" ? null : fromJson(text);
  }

  // Every failure reaches the page as a plain text.
  const invoke = (command, args, options) =>
    call(command, args, options).catch((failure) => { throw textOf(failure); });

  const registerCallback = (fn) => {
    const id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  };
  const unregisterCallback = (id) => { callbacks.delete(id); };

  const ipc = { invoke, registerCallback, unregisterCallback };
  // The shell's way in; a number that is not registered is dropped.
  Object.defineProperty(ipc, "__callback", {
    value: (id, message) => { const fn = callbacks.get(id); if (fn) fn(message); },
  });
  Object.defineProperty(window, "__TINDREL_IPC__", { value: Object.freeze(ipc), enumerable: true });
})();
)js";

// Wraps the text in double quotes and puts a backslash before each double quote and backslash,
// leaving every other byte as it is: the text a"b\c becomes "a\"b\\c".
std::string js_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Replaces the first match only, and leaves the text unchanged when the placeholder is absent; the
// template holds each placeholder once.
void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
}

}  // namespace

// Each value goes in as a quoted literal, so the page compares location.origin with a string and
// joins the base to the command name; the base ends in "/", so a command named save is posted to
// the IPC origin followed by /save.
std::string bridge_script(std::string_view key) {
  std::string script(script_template);
  replace(script, "@ORIGIN@", js_string(config::app_origin));
  replace(script, "@KEY@", js_string(key));
  replace(script, "@IPC_BASE@", js_string(std::string(ipc::ipc_origin) + "/"));
  replace(script, "@KEY_HEADER@", js_string(ipc::key_header));
  return script;
}

}  // namespace tindrel::runtime
