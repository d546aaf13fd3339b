// The host services on Windows.
#include <windows.h>
// After windows.h, which shellapi.h needs.
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host_services.h"
#include "platform/windows_file_system.h"

namespace netsift {

std::unique_ptr<FileSystem> NewHostFileSystem() {
  return NewWindowsFileSystem();
}

std::unique_ptr<ConsoleSink> NewHostConsoleSink(Channel channel) {
  return NewWindowsConsoleSink(channel == Channel::kDiagnostic);
}

std::string HostWorkingDirectory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring wide(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, wide.data());
  if (length == 0 || length >= needed) return {};
  wide.resize(length);
  return Utf8Of(wide);
}

// main's own arguments are in the console's code page; the wide command
// line holds every name as it was typed.
std::vector<std::string> HostArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; wide != nullptr && i < count; ++i) {
    args.push_back(Utf8Of(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  return args;
}

}  // namespace netsift
