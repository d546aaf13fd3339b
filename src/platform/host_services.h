// The host the program runs on, one name for each service that main hands
// to the run: the file system, the console's two sinks, the working
// directory and the arguments. Each host (POSIX, Windows) builds its own
// file of these, so main names no host.
#ifndef NETSIFT_PLATFORM_HOST_SERVICES_H_
#define NETSIFT_PLATFORM_HOST_SERVICES_H_

#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "platform/file_system.h"

namespace netsift {

// The host's files and directories.
std::unique_ptr<FileSystem> NewHostFileSystem();

// Standard output (Channel::kOutput) or standard error
// (Channel::kDiagnostic). Write errors are dropped.
std::unique_ptr<ConsoleSink> NewHostConsoleSink(Channel channel);

// The working directory, named when a relative nodelist name finds nothing
// (a run from cron); "" when the host cannot tell.
std::string HostWorkingDirectory();

// The program's arguments, its own name first. POSIX passes main's as they
// are; Windows takes them from the wide command line as UTF-8, whatever the
// console's code page.
std::vector<std::string> HostArguments(int argc, char** argv);

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_HOST_SERVICES_H_
