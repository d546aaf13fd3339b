// What the pieces of the POSIX host share: path splitting, the errno
// mapping of a missing entry, whole writes and the factories of the files.
// Only the platform's posix_*.cc files include it.
#ifndef NETSIFT_PLATFORM_POSIX_INTERNAL_H_
#define NETSIFT_PLATFORM_POSIX_INTERNAL_H_

#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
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

// The modification time of a file, to the nanosecond where the host has it.
struct timespec ModificationTime(const struct stat& st);

// A path that the kernel would silently cut at a NUL byte is not a name.
bool IsUsablePath(const std::string& path);

// Closes a descriptor; returns 0 or the error number of a failed close.
int CloseRetained(int fd);

// Writes every byte or returns the error number. A write that makes no
// progress means the device is full.
int WriteAll(int fd, const char* data, std::size_t size);

// Writes a file's data durably to the disk (F_FULLFSYNC where the host has
// it, fsync otherwise). Returns 0 or the error number.
int DurableFlush(int fd);

// "DIR/NAME", or NAME alone when `dir` is "" (the current directory).
std::string JoinPath(const std::string& dir, const std::string& name);

int OpenInputFile(const std::string& hostPath,
                  std::unique_ptr<InputFile>* file);

// Where the route file lies: its directory, open, and its last component.
// Reached component by component from a directory descriptor, so nothing
// can be swapped in between two walks of one path.
struct RouteTarget {
  RouteTarget() = default;
  RouteTarget(const RouteTarget&) = delete;
  RouteTarget& operator=(const RouteTarget&) = delete;
  ~RouteTarget();

  int dirFd = -1;       // owned; closed by the destructor unless taken
  std::string dirPath;  // for messages; "" for the current directory
  std::string name;     // the entry in that directory
  bool exists = false;  // whether `name` exists; then `st` describes it
  struct stat st = {};
};

// Walks `hostPath` to the entry that is finally written, following
// symbolic links (even a dangling last one) only when their owner is the
// user who runs or root. A refused link is 75 and its cause says so; a
// missing directory on the way is 76; the path naming a directory is 75.
HostResult FindRouteTarget(const std::string& hostPath, RouteTarget* target);

// Makes the new file that replaces `target` at Commit: a file without a name
// where the host has them, a hidden file beside the target otherwise.
// `oldFd` is the old route file open for writing, or -1 when the target is
// new; it is taken over. With `oldReadable` it is open for reading too, and
// the old content is read through it. When the directory takes no new file
// but the old file is writable, the old file is emptied and written
// directly.
int OpenReplacingFile(RouteTarget* target, int oldFd, bool oldReadable,
                      std::unique_ptr<OutputFile>* file);

HostResult OpenOutputFile(const std::string& hostPath, const RouteFileUse& use,
                          std::unique_ptr<OutputFile>* file);

// A file written straight into the target (a device, a pipe, a file whose
// directory takes no new file); `fd` is taken over, and -1 stands for a
// target that a check run only looked at. `old` says what the target is;
// with `oldReadable` a regular target's old content is read through `fd`.
// With `emptyFirst` the file is emptied at the first write or at the
// commit, whichever comes first.
std::unique_ptr<OutputFile> NewDirectOutputFile(int fd, OldRouteFile old,
                                                bool oldReadable,
                                                bool emptyFirst);

// Reads from `fd` at `offset` (pread, retried after a signal). Returns 0 or
// the error number.
int ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t capacity,
           std::size_t* count);

// Moves a new descriptor above the standard ones, so that no file of the
// run is ever written through 0, 1 or 2 (where console text would go).
// Returns the descriptor, or -1 with errno set.
int AboveStandardDescriptors(int fd);

int ListDirectory(const std::string& hostDir,
                  std::vector<DirectoryEntry>* entries);

// The new route files that a signal must remove before the process ends
// (a named file beside the route file). Safe to call with signals arriving;
// the handler of PrepareProcess removes every file remembered. Returns a
// slot for ForgetLeftover, or -1 when every slot is taken.
int RememberLeftover(int dirFd, const std::string& name);
void ForgetLeftover(int slot);

}  // namespace posix
}  // namespace netsift

#endif  // NETSIFT_PLATFORM_POSIX_INTERNAL_H_
