// The run-time error stop: one way for any step of the run to end it with an
// error number.
#ifndef NETSIFT_BASE_ERROR_STOP_H_
#define NETSIFT_BASE_ERROR_STOP_H_

#include <string>
#include <string_view>

#include "base/error_number.h"

namespace netsift {

// What an error stop carries up to the top of the run. Only the run itself
// and the test helpers name this type.
struct RunStop {
  int number;
  std::string message;  // "Error N: cause[: name]"
};

// Ends the run with `number`. `cause` is a short English phrase; `dosName`,
// when given, is the file name as the user wrote it.
[[noreturn]] void ErrorStop(int number, std::string_view cause,
                            std::string_view dosName = {});

// Ends the run with `error` and its usual cause unless it is kNoError.
inline void StopIfError(int error, std::string_view dosName = {}) {
  if (error != kNoError) ErrorStop(error, CauseOf(error), dosName);
}

}  // namespace netsift

#endif  // NETSIFT_BASE_ERROR_STOP_H_
