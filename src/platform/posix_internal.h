// What the pieces of the POSIX host share: path splitting, the errno
// mapping of a missing entry, whole writes and the factories of the files.
// Only the platform's posix_*.cc files include it.
#ifndef NETSIFT_PLATFORM_POSIX_INTERNAL_H_
#define NETSIFT_PLATFORM_POSIX_INTERNAL_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace netsift {
namespace posix {

// The directory part of a path and its last component. Trailing slashes are
// not part of the last component. "a" lies in ".", "/a" in "/".
struct SplitPath {
  std::string directory;
  std::string name;
};
SplitPath SplitLast(const std::string& path);

// A missing entry is a missing file when its directory exists and a missing
// path otherwise.
int ErrorNumberOfMissing(const std::string& path, int err);

// A path that the kernel would silently cut at a NUL byte is not a name.
bool IsUsablePath(const std::string& path);

// Closes a descriptor; returns 0 or the error number of a failed close.
int CloseRetained(int fd);

// Writes every byte or returns the error number. A write that makes no
// progress means the device is full.
int WriteAll(int fd, const char* data, std::size_t size);

int OpenInputFile(const std::string& hostPath,
                  std::unique_ptr<InputFile>* file);
int OpenOutputFile(const std::string& hostPath, const FileIdentity& openInput,
                   std::unique_ptr<OutputFile>* file);
int ListDirectory(const std::string& hostDir,
                  std::vector<DirectoryEntry>* entries);

}  // namespace posix
}  // namespace netsift

#endif  // NETSIFT_PLATFORM_POSIX_INTERNAL_H_
