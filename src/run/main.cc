// netsift: writes route statements for a mail processor from a nodelist.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process.h"
#include "run/run.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which shellapi.h needs.
#include <shellapi.h>

#include "platform/windows_file_system.h"
#else
#include "platform/posix_file_system.h"
#endif

namespace {

// Named when a relative nodelist name finds nothing (a run from cron).
std::string WorkingDirectory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  if (error) return {};
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

#ifdef _WIN32
int main() {
  netsift::PrepareProcess();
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
  netsift::PrepareProcess();
  std::unique_ptr<netsift::FileSystem> fs = netsift::NewPosixFileSystem();
  std::unique_ptr<netsift::ConsoleSink> output = netsift::NewFdConsoleSink(1);
  std::unique_ptr<netsift::ConsoleSink> diagnostics =
      netsift::NewFdConsoleSink(2);
  return netsift::RunNetsift(netsift::CommandTail(argc, argv), fs.get(),
                             output.get(), diagnostics.get(),
                             WorkingDirectory());
}
#endif
