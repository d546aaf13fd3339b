// The error numbers the program reports, and their short English causes.
#ifndef NETSIFT_BASE_ERROR_NUMBER_H_
#define NETSIFT_BASE_ERROR_NUMBER_H_

#include <string_view>

namespace netsift {

// 0 means success wherever a platform call returns a number.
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

// The short English cause for an error number ("file not found").
std::string_view CauseOf(int number);

}  // namespace netsift

#endif  // NETSIFT_BASE_ERROR_NUMBER_H_
