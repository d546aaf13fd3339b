// netsift: writes route statements for a mail processor from a nodelist.

#include <memory>

#include "run/run.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which shellapi.h needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/windows_file_system.h"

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
      fs.get(), output.get(), diagnostics.get());
}

#else
#include <csignal>

#include "platform/posix_file_system.h"

int main(int argc, char** argv) {
  // A closed pipe on the console must not end the run: the route file
  // matters more than the messages.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<netsift::FileSystem> fs = netsift::NewPosixFileSystem();
  std::unique_ptr<netsift::ConsoleSink> output = netsift::NewFdConsoleSink(1);
  std::unique_ptr<netsift::ConsoleSink> diagnostics =
      netsift::NewFdConsoleSink(2);
  return netsift::RunNetsift(netsift::CommandTail(argc, argv), fs.get(),
                             output.get(), diagnostics.get());
}
#endif
