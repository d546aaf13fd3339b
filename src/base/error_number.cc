/*
 * Turns an error number into the short phrase that a stop's message gives; HostResult::cause()
 * falls back on it when it holds no cause of its own.
 */
#include "base/error_number.h"

namespace netsift {

// Each return is a string literal, so the view stays valid for the whole run.
std::string_view CauseOf(int number) {
  switch (number) {
    case kInvalidArgument:
      return "invalid argument";
    case kOverflow:
      return "overflow";
    case kOutOfMemory:
      return "out of memory";
    case kIndexOutOfRange:
      return "too many routes";
    case kTextTooLong:
      return "text too long";
    case kBadFileNumber:
      return "bad file number";
    case kFileNotFound:
      return "file not found";
    case kBadFileMode:
      return "bad file mode";
    case kFileAlreadyOpen:
      return "file already open";
    case kDiskFull:
      return "disk full";
    case kReadPastEnd:
      return "read past end of file";
    case kBadFileName:
      return "bad file name";
    case kTooManyFiles:
      return "too many open files";
    case kDeviceUnavailable:
      return "device unavailable";
    case kPermissionDenied:
      return "permission denied";
    case kDiskNotReady:
      return "disk not ready";
    case kIoError:
      return "disk media error";
    case kFileAccess:
      return "file access error";
    case kPathNotFound:
      return "path not found";
    // Takes 0 and numbers outside the enum, such as 51, so the phrase is never empty.
    default:
      return "run-time error";
  }
}

}  // namespace netsift
