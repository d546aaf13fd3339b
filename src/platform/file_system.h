// The one seam between the program and the host: files and directory
// listings. Every call that can fail returns a HostResult: an error number,
// 0 on success, with the cause a message gives for it; the platform never
// stops the run itself.
#ifndef NETSIFT_PLATFORM_FILE_SYSTEM_H_
#define NETSIFT_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/host_result.h"

namespace netsift {

// Identifies an open file (device and inode on POSIX), so that the route file
// can be told apart from the files of the run that it must never replace:
// the nodelist and the configuration.
struct FileIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  virtual ~InputFile() = default;

  // Reads up to `capacity` bytes in file order. Sets *count to the number
  // read; 0 means the end of the file. Returns 0 or an error number.
  virtual HostResult Read(char* buffer, std::size_t capacity,
                          std::size_t* count) = 0;

  virtual FileIdentity Identity() const = 0;

  // The bytes the file held at the open when its reads come to an end by
  // themselves: a regular file, or a member of one. 0 for a pipe or a
  // device, whose reads may wait, and where the host cannot tell. A reader
  // may read such a file ahead of its use.
  virtual std::uint64_t KnownSize() const { return 0; }

  // 0 when the file is as it was at the open; 72 when another program
  // changed it since (a regular file whose size or modification time
  // differ), so that what was read may be a part of two versions. A host
  // that cannot tell returns 0.
  virtual HostResult CheckUnchanged() { return 0; }
};

// What a route file's name held at the open: nothing yet, a regular file,
// or something else (a device, a pipe, a socket) that is written directly.
enum class OldRouteFile { kNone, kRegularFile, kOther };

// How the run means to use its route file, for the open's checks.
struct RouteFileUse {
  // The files it must not be (known identities: the open nodelist, the
  // configuration).
  std::span<const FileIdentity> protectedFiles = {};
  // The old content is read for a marked block: a route file that is not a
  // regular file is refused (75), as a read of it could wait for ever.
  bool readsOld = false;
  // A check run writes nothing: a route file that is not a regular file is
  // only looked at, never opened.
  bool checkOnly = false;
};

// The route file while it is written. A regular file (or a name that does not
// exist yet) is written as a new file beside the target and only replaces the
// target at Commit; a device or pipe is written directly.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Without a successful Commit the new file is removed and the target stays
  // as it was before the run (Discard).
  virtual ~OutputFile() = default;

  // Writes all `size` bytes or returns an error number (61 when the disk is
  // full).
  virtual HostResult Write(const char* data, std::size_t size) = 0;

  // Flushes the file durably to the disk and puts it in the target's place,
  // with the target's permission bits (and, where allowed, owner, group,
  // extended attributes and access lists); the directory is flushed after.
  // Returns 0 or an error number; after a failed Commit the target is
  // unchanged, unless it is written directly. When the name no longer leads
  // to the file that the open found (another program renamed a file over
  // it, or made one under a name that was free), nothing is replaced: 72,
  // and the cause says so.
  virtual HostResult Commit() = 0;

  // Gives up the new file without a commit, for the error stop. Returns the
  // host path of a new file that could not be removed and stays behind
  // (the error line names it), or "" when nothing is left. A later call,
  // the destructor's included, does nothing.
  virtual std::string Discard() { return {}; }

  // What the route file's name held when it was opened.
  virtual OldRouteFile Old() const { return OldRouteFile::kNone; }

  // Reads up to `capacity` bytes of the old route file from `offset`
  // through the file that the open found, never by its name again, so that
  // what is read is the file that is replaced. Sets *count; 0 means the end.
  // Returns 0 or an error number (75 when the old file could not be opened
  // for reading; nothing to read when there was no old regular file).
  virtual HostResult ReadOld(std::uint64_t offset, char* buffer,
                             std::size_t capacity, std::size_t* count);

  // Appends the old file's bytes from `from` up to `to` (UINT64_MAX: to its
  // end) to the new file, in pieces of bounded size; a hole of the old file
  // stays a hole where the host can make one. Returns 0 or an error number.
  virtual HostResult CopyOld(std::uint64_t from, std::uint64_t to);

  // True when the target is a regular file written directly, which the
  // first write empties: a failure after it leaves a partial file.
  virtual bool WritesInPlace() const { return false; }
};

struct DirectoryEntry {
  std::string name;
  bool isRegularFile = false;  // after following a symbolic link
  bool isDirectory = false;    // after following a symbolic link
  // The last modification, in nanoseconds since 1970-01-01 UTC, of what a
  // symbolic link points to; 0 when the host could not tell.
  std::int64_t modified = 0;
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens a host path for reading. A missing file is 53, a missing directory
  // on the way (or a component that is not a directory) 76, a directory or a
  // refused access 75.
  virtual HostResult OpenForReading(const std::string& hostPath,
                                    std::unique_ptr<InputFile>* file) = 0;

  // Opens a host path as the route file: the name is resolved once, and
  // the file found is the one whose old content ReadOld reads and whose
  // name the commit replaces. When the path names the same file as one of
  // use.protectedFiles, returns 55 and touches nothing. A read-only existing
  // file is 75, a missing directory 76; a symbolic link on the way that
  // belongs to neither the running user nor root is 75 as well, and so is a
  // pipe without a reader (opened without waiting) and a file that is not a
  // regular file when use.readsOld; for these the cause says which it was.
  virtual HostResult OpenForWriting(const std::string& hostPath,
                                    const RouteFileUse& use,
                                    std::unique_ptr<OutputFile>* file) = 0;

  // A host path as messages show it: with the host's own separator ("\" on
  // Windows, where the host paths have "/").
  virtual std::string ShownPath(const std::string& hostPath) const {
    return hostPath;
  }

  // True when something (file, directory, device) exists under the path.
  virtual bool Exists(const std::string& hostPath) = 0;

  // True when the path names a regular file (after following links): not a
  // directory, device or pipe, which a read could wait on for ever.
  virtual bool IsRegularFile(const std::string& hostPath) = 0;

  // The entries of a directory in the order the directory holds them, "."
  // and ".." left out. Returns 0 or an error number; `entries` is then empty.
  virtual HostResult ListDirectory(const std::string& hostDir,
                                   std::vector<DirectoryEntry>* entries) = 0;
};

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_FILE_SYSTEM_H_
