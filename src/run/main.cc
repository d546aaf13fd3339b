// netsift: writes route statements for a mail processor from a nodelist.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/posix_file_system.h"
#include "platform/process.h"
#include "run/run.h"

int main(int argc, char** argv) {
  netsift::PrepareProcess();
  std::unique_ptr<netsift::FileSystem> fs = netsift::NewPosixFileSystem();
  std::unique_ptr<netsift::ConsoleSink> output = netsift::NewFdConsoleSink(1);
  std::unique_ptr<netsift::ConsoleSink> diagnostics =
      netsift::NewFdConsoleSink(2);
  // Named when a relative nodelist name finds nothing (a run from cron).
  std::error_code error;
  const std::string workingDirectory =
      std::filesystem::current_path(error).string();
  return netsift::RunNetsift(netsift::CommandTail(argc, argv), fs.get(),
                             output.get(), diagnostics.get(),
                             error ? std::string() : workingDirectory);
}
