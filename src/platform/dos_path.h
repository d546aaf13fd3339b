// DOS file names on a POSIX host: backslashes become slashes, and a name that
// does not exist as written is found without regard to letter case.
#ifndef NETSIFT_PLATFORM_DOS_PATH_H_
#define NETSIFT_PLATFORM_DOS_PATH_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace netsift {

// Every "\" becomes "/"; nothing else changes ("C:" stays part of a relative
// name).
std::string SlashPath(std::string_view dosName);

// The host path under which `dosName` is opened or searched. When the slashed
// path does not exist as written, each component that does not exist is
// looked up in its parent directory without regard to the case of A-Z, and
// the first match in directory order is used; a component without a match
// stays as written.
std::string HostPathOf(std::string_view dosName, FileSystem& fs);

// 64 when the name cannot be opened at all: empty, holding "*", "?" or a NUL
// byte. 0 otherwise.
int CheckNameToOpen(std::string_view dosName);

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_DOS_PATH_H_
