// netsift: writes route statements for a mail processor from a nodelist.

#include <memory>
#include <string>
#include <vector>

#include "platform/host_services.h"
#include "platform/process.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // A standard descriptor that stays closed would let a file of the run
  // take its number; the run does not start, and there is nowhere to say
  // why.
  if (!netsift::PrepareProcess()) return 75;
  const std::vector<std::string> args = netsift::HostArguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(args.size() + 1);
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  pointers.push_back(nullptr);
  std::unique_ptr<netsift::FileSystem> fs = netsift::NewHostFileSystem();
  std::unique_ptr<netsift::ConsoleSink> output =
      netsift::NewHostConsoleSink(netsift::Channel::kOutput);
  std::unique_ptr<netsift::ConsoleSink> diagnostics =
      netsift::NewHostConsoleSink(netsift::Channel::kDiagnostic);
  return netsift::RunNetsift(
      netsift::CommandTail(static_cast<int>(args.size()), pointers.data()),
      fs.get(), output.get(), diagnostics.get(),
      netsift::HostWorkingDirectory());
}
