// The run-time error stop: one way for any step of the run to end it with an
// error number.
#ifndef NETSIFT_BASE_ERROR_STOP_H_
#define NETSIFT_BASE_ERROR_STOP_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_number.h"
#include "base/host_result.h"

namespace netsift {

// What an error stop carries up to the top of the run. Only the run itself,
// AtLineOf below and the test helpers name this type.
struct RunStop {
  int number;
  std::string message;     // "Error N: cause[: name][: NAME line N]"
  bool namesLine = false;  // the message names the line of its cause
};

// Ends the run with `number`. `cause` is a short English phrase; `dosName`,
// when given, is the file name as the user wrote it.
[[noreturn]] void ErrorStop(int number, std::string_view cause,
                            std::string_view dosName = {});

// Adds the place of a line to a stop that the content of a line causes (6
// or 15): ": NAME line N" after its message. A stop that names a line
// already keeps it.
void NameLineOfStop(std::string_view dosName, std::uint64_t lineNumber,
                    RunStop* stop);

// Runs fn() and returns what it returns. An error stop with 6 or 15 inside
// it, which the content of a line causes, names the file `dosName` and the
// line that `reader` is at when the stop comes (reader.lineNumber()). Where
// such runs nest, the innermost one names the line. The stop only passes
// through: it gains the place and goes on up to the run's one handler.
template <typename Reader, typename Fn>
decltype(auto) AtLineOf(std::string_view dosName, const Reader& reader,
                        Fn&& fn) {
  try {
    return fn();
  } catch (RunStop& stop) {
    NameLineOfStop(dosName, reader.lineNumber(), &stop);
    throw;
  }
}

// Ends the run with a failed host call's number and cause, unless it
// succeeded. A bare number stands for itself and its usual cause.
inline void StopIfError(const HostResult& result,
                        std::string_view dosName = {}) {
  if (!result.ok()) ErrorStop(result.number(), result.cause(), dosName);
}

}  // namespace netsift

#endif  // NETSIFT_BASE_ERROR_STOP_H_
