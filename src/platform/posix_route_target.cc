// The walk from the route file's name to the entry that is finally written:
// one component at a time from an open directory, each symbolic link
// checked for its owner before it is followed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>
#include <utility>

#include "base/error_number.h"
#include "platform/posix_file_system.h"
#include "platform/posix_internal.h"

namespace netsift {
namespace posix {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The components of a path, empty ones (from "//" or a trailing "/") left
// out.
std::deque<std::string> ComponentsOf(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Opens a directory for the walk. A directory that may be searched but not
// read is opened as a bare path where the host allows it (then it cannot be
// flushed, which the commit tolerates).
int OpenDirectory(int at, const char* name) {
  int fd;
  do {
    fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) {
    fd = openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
#endif
  return fd;
}

// A link is followed only when the user who runs or root made it, wherever
// it lies: another user's link, in a shared sticky folder or in a folder of
// their own inside one, could point the run at any file it may write (or
// read, for the marked block).
bool MayFollow(const struct stat& link) {
  return link.st_uid == geteuid() || link.st_uid == 0;
}

// The text of the link `name` in `dirFd`. Returns 0 or an error number.
int ReadLink(int dirFd, const std::string& name, const struct stat& st,
             std::string* text) {
  text->assign(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256),
               '\0');
  for (;;) {
    const ssize_t n =
        readlinkat(dirFd, name.c_str(), text->data(), text->size());
    if (n < 0) return ErrorNumberOfErrno(errno);
    if (static_cast<std::size_t>(n) < text->size()) {
      text->resize(static_cast<std::size_t>(n));
      return text->empty() ? kFileNotFound : 0;
    }
    text->resize(text->size() * 2);
  }
}

// Moves the walk into the directory `name` below the current one.
int Descend(RouteTarget* t, const std::string& name) {
  const int fd = OpenDirectory(t->dirFd, name.c_str());
  if (fd < 0) {
    return errno == ENOENT ? kPathNotFound : ErrorNumberOfErrno(errno);
  }
  close(t->dirFd);
  t->dirFd = fd;
  t->dirPath = JoinPath(t->dirPath, name);
  return 0;
}

// Starts the walk over at the root (an absolute name or link). The first
// directory below the root is opened by its absolute name when it is no
// link, as an emulator that maps absolute names into a target's root
// (qemu-user) sees it; otherwise the walk starts at "/" itself.
int Restart(RouteTarget* t, std::deque<std::string>* pending) {
  int fd = -1;
  if (pending->size() > 1 && pending->front() != "." &&
      pending->front() != "..") {
    fd = OpenDirectory(AT_FDCWD, ("/" + pending->front()).c_str());
    if (fd >= 0) {
      t->dirPath = "/" + pending->front();
      pending->pop_front();
    }
  }
  if (fd < 0) {
    fd = OpenDirectory(AT_FDCWD, "/");
    if (fd < 0) return ErrorNumberOfErrno(errno);
    t->dirPath = "/";
  }
  if (t->dirFd >= 0) close(t->dirFd);
  t->dirFd = fd;
  return 0;
}

}  // namespace

RouteTarget::~RouteTarget() {
  if (dirFd >= 0) close(dirFd);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

HostResult FindRouteTarget(const std::string& hostPath, RouteTarget* t) {
  const bool trailingSlash = hostPath.back() == '/';
  std::deque<std::string> pending = ComponentsOf(hostPath);
  if (hostPath[0] == '/') {
    if (const int r = Restart(t, &pending); r != 0) return r;
  } else {
    t->dirFd = OpenDirectory(AT_FDCWD, ".");
    if (t->dirFd < 0) return ErrorNumberOfErrno(errno);
  }
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.front());
    pending.pop_front();
    const bool last = pending.empty();
    if (part == "." || part == "..") {
      if (last) return kFileAccess;  // names a directory
      if (part == ".") continue;
      if (const int r = Descend(t, part); r != 0) return r;
      continue;
    }
    struct stat st;
    if (fstatat(t->dirFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      if (err == ENOENT) {
        if (!last) return kPathNotFound;
        if (trailingSlash) return kFileAccess;
        t->name = part;
        return 0;
      }
      return ErrorNumberOfErrno(err);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return ErrorNumberOfErrno(ELOOP);
      if (!MayFollow(st)) return {kFileAccess, "symbolic link of another user"};
      std::string text;
      if (const int r = ReadLink(t->dirFd, part, st, &text); r != 0) return r;
      std::deque<std::string> inner = ComponentsOf(text);
      // A link to "/" itself names a directory.
      if (inner.empty()) inner.emplace_back(".");
      pending.insert(pending.begin(), inner.begin(), inner.end());
      if (text[0] == '/') {
        if (const int r = Restart(t, &pending); r != 0) return r;
      }
      continue;
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) return kPathNotFound;
      if (const int r = Descend(t, part); r != 0) return r;
      continue;
    }
    if (S_ISDIR(st.st_mode)) return kFileAccess;
    if (trailingSlash) return kPathNotFound;
    t->name = part;
    t->exists = true;
    t->st = st;
    return 0;
  }
  return kFileAccess;  // "/" or a path of "." alone: a directory
}

}  // namespace posix
}  // namespace netsift
