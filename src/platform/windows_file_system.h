// The real host on Windows: files through the wide-character API, directory
// listings and the two console streams.
#ifndef NETSIFT_PLATFORM_WINDOWS_FILE_SYSTEM_H_
#define NETSIFT_PLATFORM_WINDOWS_FILE_SYSTEM_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/console.h"
#include "platform/file_system.h"

namespace netsift {

std::unique_ptr<FileSystem> NewWindowsFileSystem();

// A sink on standard output or standard error that writes the console's
// UTF-8 bytes as they are. Write errors are dropped.
std::unique_ptr<ConsoleSink> NewWindowsConsoleSink(bool diagnostics);

// The error number for a Windows error code (missing file 53, missing
// directory 76, sharing violation 75, and so on).
int ErrorNumberOfWindowsError(unsigned long code);

// A name as the wide-character API takes it: the bytes as UTF-8 when they
// are valid UTF-8, otherwise as code page 437. A long name gets the "\\?\"
// prefix, so that it is not cut at the old limit of 260 characters.
std::wstring WidePathOf(std::string_view hostPath);

// A name that the host returned, as UTF-8.
std::string Utf8Of(std::wstring_view wide);

// A path as messages show it on Windows: UTF-8, every "/" as "\", without
// the "\\?\" prefix of a long path.
std::string ShownPathOf(std::wstring_view wide);

// Removes the route file's new file that no commit has put in place yet.
// Safe to call from the console control handler's thread.
void RemoveUncommittedFile();

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_WINDOWS_FILE_SYSTEM_H_
