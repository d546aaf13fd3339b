// The run-time error stop: one way for any step of the run to end it with an
// error number.
#ifndef NETSIFT_RUN_ERROR_STOP_H_
#define NETSIFT_RUN_ERROR_STOP_H_

#include <string>
#include <string_view>

namespace netsift {

// The error numbers the program reports. 0 means success wherever a platform
// call returns a number.
enum ErrorNumber : int {
  kNoError = 0,
  kInvalidArgument = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kIndexOutOfRange = 9,
  kTextTooLong = 15,
  kBadFileNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDiskFull = 61,
  kReadPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kIoError = 72,
  kFileAccess = 75,
  kPathNotFound = 76,
};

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

// The short English cause for an error number ("file not found").
std::string_view CauseOf(int number);

}  // namespace netsift

#endif  // NETSIFT_RUN_ERROR_STOP_H_
