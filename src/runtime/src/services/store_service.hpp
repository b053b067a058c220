// The key-value store service with its wait for another program on the same
// library made explicit, so that tests can shorten it.
#pragma once

#include <chrono>
#include <functional>

#include "tindrel/runtime/service.hpp"

namespace tindrel::runtime::services {

// How long a save, or the save at exit, waits for the store folder's lock
// before it gives up and says the file is in use by another program.
inline constexpr std::chrono::milliseconds store_lock_wait{5000};

// `before_write`, for tests, runs in each save once the file has been read under
// the folder's lock, right before the new file is written.
ServicePtr make_store_service(std::chrono::milliseconds lock_wait, std::function<void()> before_write = {});

}  // namespace tindrel::runtime::services
