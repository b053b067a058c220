// Hands an address to the desktop's default handler for its scheme.
#pragma once

#include <string>

namespace tindrel::runtime::services {

// Starts opening `uri` with the desktop's default handler and returns at once.
// A failure is written to standard error and otherwise dropped. Main thread.
void open_with_default_handler(const std::string& uri);

}  // namespace tindrel::runtime::services
