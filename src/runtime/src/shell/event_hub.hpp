// The event service's book of subscriptions: which page callback hears which
// event. Safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tindrel/config/result.hpp"

namespace tindrel::runtime {

// Letters, digits, "-", "/", ":" and "_", at least one.
bool is_valid_event_name(std::string_view name) noexcept;

struct Subscription {
  std::uint64_t id = 0;
  std::string event;
  std::string window_label;  // the window whose page subscribed
  std::uint64_t handler = 0; // the page's callback number
};

// Far more than a page needs; a bound, so that no page can make every emitted
// event cost the main loop a long delivery.
inline constexpr std::size_t subscriptions_per_page = 256;

class EventHub {
 public:
  // Which page the window shows now: a number that changes whenever its page
  // goes (forget_window), taken when a message from the page is admitted.
  std::uint64_t page_of(std::string_view window_label) const;

  // Handles `event_subscribe` from `page` of the window `window_label`: answers
  // the subscription id, or a plain failure text (also when that page has gone
  // meanwhile, or holds `subscriptions_per_page` already).
  config::Result<std::uint64_t> subscribe(std::string_view window_label, std::uint64_t page,
                                          const nlohmann::json& args);

  // Handles `event_unsubscribe`: removes the page's own subscription with that
  // id; an id it does not hold is no failure.
  config::Result<std::monostate> unsubscribe(std::string_view window_label, const nlohmann::json& args);

  // Every subscription of `event`, in subscription order.
  std::vector<Subscription> subscribers(std::string_view event) const;

  // Forgets every subscription of a window, when its page goes or it closes.
  void forget_window(std::string_view window_label);

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_id_ = 1;
  std::vector<Subscription> subscriptions_;
  std::map<std::string, std::uint64_t, std::less<>> pages_;  // by window label; absent is 0
};

// The script that calls the page's callback `handler` with {event, payload}.
std::string delivery_script(std::uint64_t handler, std::string_view event, const nlohmann::json& payload);

}  // namespace tindrel::runtime
