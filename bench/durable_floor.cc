// netsift_durable_floor: the least a run can do, as the yardstick of the
// benchmark. It reads the nodelist once, writes given route file bytes to a
// new file beside the route file, flushes it to the disk, renames it over
// the route file and flushes the folder: the durable replacement that every
// real run does, without any work on the lines.
//
//   netsift_durable_floor LIST ROUTE_BYTES ROUTE_FILE
//
// LIST is read to its end in 128 KiB pieces (as `wc -l` reads); ROUTE_BYTES
// is a file holding the bytes to write (the route file that netsift wrote
// for the same run), read and written in pieces of 256 KiB through one
// buffer that stays in the cache: measured here, that is cheaper than one
// write of the whole file from a mapping of it. ROUTE_FILE is replaced by
// them.
//
// It uses the C library only and is linked statically, so that its start
// costs no more than an exec: the floor of the start-up figures too.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what, const char* path) {
  fprintf(stderr, "netsift_durable_floor: %s %s: %s\n", what, path,
          strerror(errno));
  exit(1);
}

void WriteAll(int fd, const char* data, size_t size, const char* path) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr,
            "usage: netsift_durable_floor LIST ROUTE_BYTES ROUTE_FILE\n");
    return 2;
  }
  const char* list = argv[1];
  const char* bytesPath = argv[2];
  const char* target = argv[3];

  // The list, once.
  static char buffer[128 * 1024];
  const int in = open(list, O_RDONLY | O_CLOEXEC);
  if (in < 0) Fail("cannot open", list);
  unsigned long long total = 0;
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", list);
    }
    if (n == 0) break;
    total += static_cast<unsigned long long>(n);
  }
  close(in);

  // The route file's bytes.
  const int src = open(bytesPath, O_RDONLY | O_CLOEXEC);
  if (src < 0) Fail("cannot open", bytesPath);

  // The new file beside the route file, flushed, renamed over it; then the
  // folder flushed.
  char newPath[4096];
  if (snprintf(newPath, sizeof newPath, "%s.floor-new", target) >=
      static_cast<int>(sizeof newPath)) {
    errno = ENAMETOOLONG;
    Fail("cannot name", target);
  }
  const int out = open(newPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) Fail("cannot create", newPath);
  static char piece[256 * 1024];
  for (;;) {
    const ssize_t n = read(src, piece, sizeof piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", bytesPath);
    }
    if (n == 0) break;
    WriteAll(out, piece, static_cast<size_t>(n), newPath);
  }
  close(src);
  if (fsync(out) != 0) Fail("cannot flush", newPath);
  if (close(out) != 0) Fail("cannot close", newPath);
  if (rename(newPath, target) != 0) Fail("cannot rename over", target);

  char folder[4096];
  snprintf(folder, sizeof folder, "%s", target);
  char* slash = strrchr(folder, '/');
  if (slash == nullptr) {
    strcpy(folder, ".");
  } else if (slash == folder) {
    folder[1] = '\0';
  } else {
    *slash = '\0';
  }
  const int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail("cannot open", folder);
  if (fsync(dir) != 0) Fail("cannot flush", folder);
  close(dir);
  // The count keeps the reads from being dropped as dead work.
  return total == ~0ULL ? 3 : 0;
}
