/*
 * Keeps each window's event subscriptions and a page number per window label, under one mutex. The
 * page number starts at 0 and rises each time forget_window runs, which also drops that window's
 * subscriptions. A caller reads page_of before its command's body has been read, and subscribe
 * refuses the command if the number has since changed, so a page that has been replaced cannot
 * subscribe for its successor. delivery_script turns one subscription's handler number and an
 * event into a call to the bridge's __callback.
 */
#include "shell/event_hub.hpp"

#include <algorithm>

#include <glib.h>

#include "shell/bridge_script.hpp"

namespace tindrel::runtime {

namespace {

// Accepts only a JSON integer of zero or more: {"handler": 3} gives 3, while -1, 2.5, "3" or a
// missing field give an error that names the command and the field.
config::Result<std::uint64_t> counting_number(const nlohmann::json& args, const char* field,
                                              std::string_view command) {
  const auto it = args.find(field);
  if (it == args.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) {
    return config::fail(config::Error{std::string(command) + " needs `" + field + "`, a whole number"});
  }
  return it->get<std::uint64_t>();
}

config::Result<std::string> event_name(const nlohmann::json& args, std::string_view command) {
  const auto it = args.find("event");
  if (it == args.end() || !it->is_string() || !is_valid_event_name(it->get_ref<const std::string&>())) {
    return config::fail(config::Error{std::string(command) +
                                      " needs `event`, a name of letters, digits, \"-\", \"/\", \":\" and \"_\""});
  }
  return it->get<std::string>();
}

}  // namespace

// ASCII letters and digits plus "-", "/", ":" and "_", at least one of them: "app/save:done"
// passes, while "" and "a b" fail.
bool is_valid_event_name(std::string_view name) noexcept {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::uint64_t EventHub::page_of(std::string_view window_label) const {
  std::lock_guard lock(mutex_);
  const auto found = pages_.find(window_label);
  return found == pages_.end() ? 0 : found->second;
}

// Every argument is checked before the lock is taken. If the command read page 0 and the window
// has been forgotten once since then, the window's page is now 1 and the subscription is refused.
// The cap counts every subscription held under the window's label. A target may be left out; if it
// is given, it must be a record whose kind is "Any".
config::Result<std::uint64_t> EventHub::subscribe(std::string_view window_label, std::uint64_t page,
                                                  const nlohmann::json& args) {
  constexpr std::string_view command = "event_subscribe";
  if (!args.is_object()) return config::fail(config::Error{"event_subscribe needs a record of arguments"});
  auto event = event_name(args, command);
  if (!event) return config::fail(event.error());
  auto handler = counting_number(args, "handler", command);
  if (!handler) return config::fail(handler.error());
  if (const auto target = args.find("target"); target != args.end()) {
    const bool any = target->is_object() && target->value("kind", std::string()) == "Any";
    if (!any) return config::fail(config::Error{"event_subscribe takes only the target of kind Any"});
  }
  std::lock_guard lock(mutex_);
  const auto shown = pages_.find(window_label);
  if ((shown == pages_.end() ? 0 : shown->second) != page) {
    return config::fail(config::Error{"event_subscribe was refused: the page that sent it has gone"});
  }
  const auto held = std::count_if(subscriptions_.begin(), subscriptions_.end(),
                                  [&](const Subscription& s) { return s.window_label == window_label; });
  if (static_cast<std::size_t>(held) >= subscriptions_per_page) {
    return config::fail(config::Error{"event_subscribe was refused: the page holds " +
                                      std::to_string(subscriptions_per_page) +
                                      " subscriptions already, the most that one page may hold"});
  }
  const std::uint64_t id = next_id_++;
  subscriptions_.push_back({id, std::move(event).value(), std::string(window_label), *handler});
  return id;
}

// Removes only a subscription whose id, event and window all match; a call that matches nothing
// still succeeds.
config::Result<std::monostate> EventHub::unsubscribe(std::string_view window_label, const nlohmann::json& args) {
  constexpr std::string_view command = "event_unsubscribe";
  if (!args.is_object()) return config::fail(config::Error{"event_unsubscribe needs a record of arguments"});
  auto event = event_name(args, command);
  if (!event) return config::fail(event.error());
  auto id = counting_number(args, "eventId", command);
  if (!id) return config::fail(id.error());
  std::lock_guard lock(mutex_);
  std::erase_if(subscriptions_, [&](const Subscription& s) {
    return s.id == *id && s.event == *event && s.window_label == window_label;
  });
  return std::monostate{};
}

std::vector<Subscription> EventHub::subscribers(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<Subscription> found;
  for (const Subscription& s : subscriptions_) {
    if (s.event == event) found.push_back(s);
  }
  return found;
}

// operator[] adds an absent label at 0 and then raises it to 1.
void EventHub::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  ++pages_[std::string(window_label)];
  std::erase_if(subscriptions_, [&](const Subscription& s) { return s.window_label == window_label; });
}

// With handler 7, event save and payload {"ok":true}, this gives
// window.__TINDREL_IPC__?.__callback?.(7,{"event":"save","payload":{"ok":true}}). Invalid UTF-8 in
// the payload is replaced rather than thrown on.
std::string delivery_script(std::uint64_t handler, std::string_view event, const nlohmann::json& payload) {
  const nlohmann::json message{{"event", event}, {"payload", payload}};
  // ASCII-only JSON is a valid script expression in every engine.
  return std::string(bridge_callback_call) + "(" + std::to_string(handler) + "," +
         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace tindrel::runtime
