#include "base/error_stop.h"

#include <string>

namespace netsift {
namespace {

// The innermost place set, if any. The run reads one file at a time.
thread_local const LinePlace* currentPlace = nullptr;

[[noreturn]] void Stop(int number, std::string_view cause,
                       std::string_view dosName, bool nextLine) {
  std::string message = "Error " + std::to_string(number);
  if (!cause.empty()) {
    message += ": ";
    message += cause;
  }
  if (!dosName.empty()) {
    message += ": ";
    message += dosName;
  }
  if ((number == kOverflow || number == kTextTooLong) &&
      currentPlace != nullptr) {
    message += ":";
    message += currentPlace->Describe(nextLine);
  }
  throw RunStop{number, std::move(message)};
}

}  // namespace

LinePlace::LinePlace(std::string_view dosName, const std::int32_t* lineNumber)
    : dosName_(dosName), shortNumber_(lineNumber), outer_(currentPlace) {
  currentPlace = this;
}

LinePlace::LinePlace(std::string_view dosName, const std::uint64_t* lineNumber)
    : dosName_(dosName), longNumber_(lineNumber), outer_(currentPlace) {
  currentPlace = this;
}

LinePlace::~LinePlace() { currentPlace = outer_; }

std::string LinePlace::Describe(bool nextLine) const {
  // The configuration's count is 32 bits wide and may have wrapped; it is
  // shown as it stands.
  const long long number = shortNumber_ != nullptr
                               ? static_cast<long long>(*shortNumber_)
                               : static_cast<long long>(*longNumber_);
  return " " + std::string(dosName_) + " line " +
         std::to_string(number + (nextLine ? 1 : 0));
}

void ErrorStop(int number, std::string_view cause, std::string_view dosName) {
  Stop(number, cause, dosName, false);
}

void ErrorStopOnNextLine(int number, std::string_view cause) {
  Stop(number, cause, {}, true);
}

}  // namespace netsift
