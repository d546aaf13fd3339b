// Directory listings on the host, in the order the directory holds them.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

namespace {

std::int64_t NanosecondsOf(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

int ListDirectory(const std::string& hostDir,
                  std::vector<DirectoryEntry>* entries) {
  entries->clear();
  if (!IsUsablePath(hostDir)) return kBadFileName;
  DIR* dir = opendir(hostDir.c_str());
  if (dir == nullptr) {
    return errno == ENOENT ? kPathNotFound : ErrorNumberOfErrno(errno);
  }
  const int dirFd = dirfd(dir);
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno == 0) break;
      const int err = errno;
      closedir(dir);
      entries->clear();
      return ErrorNumberOfErrno(err);
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry out;
    out.name = name;
    // One look at each entry for its time, through a link to what it points
    // to; a link counts as its target, and a dangling link is neither.
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, 0) == 0) {
      out.isRegularFile = S_ISREG(st.st_mode);
      out.isDirectory = S_ISDIR(st.st_mode);
      out.modified = NanosecondsOf(ModificationTime(st));
    } else {
      // Gone since readdir, or a dangling link: the kind readdir saw.
      out.isRegularFile = entry->d_type == DT_REG;
      out.isDirectory = entry->d_type == DT_DIR;
    }
    entries->push_back(std::move(out));
  }
  closedir(dir);
  return 0;
}

}  // namespace posix
}  // namespace netsift
