/*
 * Throws an error stop as a RunStop with its message built, and appends a line's place to one that
 * is passing up.
 */
#include "base/error_stop.h"

#include <string>
#include <utility>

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

void NameLineOfStop(std::string_view dosName, std::uint64_t lineNumber,
                    RunStop* stop) {
  // Each enclosing AtLineOf calls this again as the stop rises; without the flag a second place
  // would be appended.
  if (stop->namesLine ||
      (stop->number != kOverflow && stop->number != kTextTooLong)) {
    return;
  }
  stop->message += ": ";
  stop->message += dosName;
  stop->message += " line " + std::to_string(lineNumber);
  stop->namesLine = true;
}

}  // namespace netsift
