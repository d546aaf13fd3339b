// Directory listings on the host, in the order the directory holds them.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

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
    switch (entry->d_type) {
      case DT_REG:
        out.isRegularFile = true;
        break;
      case DT_DIR:
        out.isDirectory = true;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // A link counts as what it points to; a dangling link is neither.
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, 0) == 0) {
          out.isRegularFile = S_ISREG(st.st_mode);
          out.isDirectory = S_ISDIR(st.st_mode);
        }
        break;
      }
      default:
        break;
    }
    entries->push_back(std::move(out));
  }
  closedir(dir);
  return 0;
}

}  // namespace posix
}  // namespace netsift
