#include "base/error_stop.h"

#include <string>

namespace netsift {

void ErrorStop(int number, std::string_view cause, std::string_view dosName) {
  std::string message = "Error " + std::to_string(number);
  if (!cause.empty()) {
    message += ": ";
    message += cause;
  }
  if (!dosName.empty()) {
    message += ": ";
    message += dosName;
  }
  throw RunStop{number, std::move(message)};
}

}  // namespace netsift
