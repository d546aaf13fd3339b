// netsift: writes route statements for a mail processor from a nodelist.

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "run/run.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which shellapi.h needs.
#include <shellapi.h>

#include "platform/windows_file_system.h"
#else
#include <unistd.h>

#include "platform/posix_file_system.h"
#endif

namespace {

// Named when a relative nodelist name finds nothing (a run from cron); empty
// when the host cannot tell.
std::string WorkingDirectory() {
#ifdef _WIN32
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring wide(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, wide.data());
  if (length == 0 || length >= needed) return {};
  wide.resize(length);
  return netsift::Utf8Of(wide);
#else
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
#endif
}

}  // namespace

#ifdef _WIN32
int main() {
  if (!netsift::PrepareProcess()) return 75;
  // The arguments as UTF-8, whatever the console's code page.
  int argc = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; wide != nullptr && i < argc; ++i) {
    args.push_back(netsift::Utf8Of(wide[i]));
  }
  if (wide != nullptr) LocalFree(wide);
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  std::unique_ptr<netsift::FileSystem> fs = netsift::NewWindowsFileSystem();
  std::unique_ptr<netsift::ConsoleSink> output =
      netsift::NewWindowsConsoleSink(false);
  std::unique_ptr<netsift::ConsoleSink> diagnostics =
      netsift::NewWindowsConsoleSink(true);
  return netsift::RunNetsift(
      netsift::CommandTail(static_cast<int>(args.size()), argv.data()),
      fs.get(), output.get(), diagnostics.get(), WorkingDirectory());
}
#else
int main(int argc, char** argv) {
  // A standard descriptor that stays closed would let a file of the run
  // take its number; the run does not start, and there is nowhere to say
  // why.
  if (!netsift::PrepareProcess()) return 75;
  std::unique_ptr<netsift::FileSystem> fs = netsift::NewPosixFileSystem();
  std::unique_ptr<netsift::ConsoleSink> output = netsift::NewFdConsoleSink(1);
  std::unique_ptr<netsift::ConsoleSink> diagnostics =
      netsift::NewFdConsoleSink(2);
  return netsift::RunNetsift(netsift::CommandTail(argc, argv), fs.get(),
                             output.get(), diagnostics.get(),
                             WorkingDirectory());
}
#endif
