// The host services on POSIX.
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_services.h"
#include "platform/posix_file_system.h"

namespace netsift {

// Supplies the POSIX side of the host services: the file system, console sinks on descriptors 1
// and 2, the working directory and the arguments.
std::unique_ptr<FileSystem> NewHostFileSystem() { return NewPosixFileSystem(); }

std::unique_ptr<ConsoleSink> NewHostConsoleSink(Channel channel) {
  return NewFdConsoleSink(channel == Channel::kOutput ? 1 : 2);
}

std::string HostWorkingDirectory() {
  std::string path(256, '\0');
  // Only ERANGE means the buffer is too short, so 256 grows to 512, then 1024; other errors return
  // an empty string.
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace netsift
