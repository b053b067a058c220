// The dialogs' arguments as the page sends them, read into requests.
#pragma once

#include <nlohmann/json.hpp>

#include "tindrel/config/result.hpp"
#include "tindrel/runtime/services.hpp"

namespace tindrel::runtime::services {

using config::Result;

Result<SaveDialogRequest> save_request(const nlohmann::json& args);
Result<OpenDialogRequest> open_request(const nlohmann::json& args);
// A box without a title keeps none here; the service gives it the product name.
Result<MessageBox> message_request(const nlohmann::json& args);

}  // namespace tindrel::runtime::services
