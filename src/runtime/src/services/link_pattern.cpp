#include "services/link_pattern.hpp"

#include <regex>

namespace tindrel::runtime::services {

bool is_openable_link(std::string_view address) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(address.begin(), address.end(), pattern);
}

}  // namespace tindrel::runtime::services
