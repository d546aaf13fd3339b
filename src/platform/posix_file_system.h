// The real host: POSIX files, directories and the two console streams.
#ifndef NETSIFT_PLATFORM_POSIX_FILE_SYSTEM_H_
#define NETSIFT_PLATFORM_POSIX_FILE_SYSTEM_H_

#include <memory>

#include "base/console.h"
#include "platform/file_system.h"

namespace netsift {

std::unique_ptr<FileSystem> NewPosixFileSystem();

// A sink on a file descriptor (1 or 2). Write errors, a closed pipe
// included, are dropped.
std::unique_ptr<ConsoleSink> NewFdConsoleSink(int fd);

// The error number for an errno value (missing file 53, and so on). For
// ENOENT the caller decides between 53 and 76.
int ErrorNumberOfErrno(int err);

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_POSIX_FILE_SYSTEM_H_
