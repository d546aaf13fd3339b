// The real host: ties the POSIX pieces (input file, route file, directory
// listing) into the one FileSystem.
#include "platform/posix_file_system.h"

#include <sys/stat.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error_number.h"
#include "platform/posix_internal.h"

namespace netsift {

namespace {

// Forwards opening and listing to the posix functions and answers the two yes-or-no questions
// itself, with one stat call each. It holds no state, so its calls need no order; failures travel
// back as a HostResult, except in the two questions, where they read as false.
class PosixFileSystem final : public FileSystem {
 public:
  HostResult OpenForReading(const std::string& hostPath,
                            std::unique_ptr<InputFile>* file) override {
    return posix::OpenInputFile(hostPath, file);
  }

  HostResult OpenForWriting(const std::string& hostPath,
                            const RouteFileUse& use,
                            std::unique_ptr<OutputFile>* file) override {
    return posix::OpenOutputFile(hostPath, use, file);
  }

  bool Exists(const std::string& hostPath) override {
    // A zero byte inside the name would end it early at c_str(), and the answer would be about
    // another file.
    if (!posix::IsUsablePath(hostPath)) return false;
    struct stat st;
    // lstat looks at the link itself, so a dangling link exists here though IsRegularFile says
    // false.
    return lstat(hostPath.c_str(), &st) == 0;
  }

  bool IsRegularFile(const std::string& hostPath) override {
    if (!posix::IsUsablePath(hostPath)) return false;
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  HostResult ListDirectory(const std::string& hostDir,
                           std::vector<DirectoryEntry>* entries) override {
    return posix::ListDirectory(hostDir, entries);
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewPosixFileSystem() {
  return std::make_unique<PosixFileSystem>();
}

}  // namespace netsift
