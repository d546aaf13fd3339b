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

// Ends the run with a number that the content of the line being read caused
// (6 or 15) while that line has not been counted yet: the place set names
// the line after the current one.
[[noreturn]] void ErrorStopOnNextLine(int number, std::string_view cause);

// The file and the line that the run is reading. While a place is set, an
// error stop with 6 or 15, which a line's content causes, names the file
// and the line after its cause. Places nest; the innermost counts.
class LinePlace {
 public:
  // *lineNumber is the number of the line being read and must outlive the
  // place; it is read only when a stop comes.
  LinePlace(std::string_view dosName, const std::int32_t* lineNumber);
  LinePlace(std::string_view dosName, const std::uint64_t* lineNumber);
  LinePlace(const LinePlace&) = delete;
  LinePlace& operator=(const LinePlace&) = delete;
  ~LinePlace();

  // " NAME line N" for the current line, or the line after it.
  std::string Describe(bool nextLine) const;

 private:
  const std::string_view dosName_;
  const std::int32_t* const shortNumber_ = nullptr;
  const std::uint64_t* const longNumber_ = nullptr;
  const LinePlace* const outer_;
};

// Ends the run with a failed host call's number and cause, unless it
// succeeded. A bare number stands for itself and its usual cause.
inline void StopIfError(const HostResult& result,
                        std::string_view dosName = {}) {
  if (!result.ok()) ErrorStop(result.number(), result.cause(), dosName);
}

}  // namespace netsift

#endif  // NETSIFT_BASE_ERROR_STOP_H_
