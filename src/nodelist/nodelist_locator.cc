#include "nodelist/nodelist_locator.h"

#include "platform/dos_path.h"
#include "base/console.h"
#include "base/error_stop.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

bool HasWildcard(std::string_view path) {
  return path.find_first_of("?*") != std::string_view::npos;
}

// Stops with the open's error number and the name as the user wrote it.
void StopOnOpenError(int error, std::string_view dosName) {
  if (error != kNoError) ErrorStop(error, CauseOf(error), dosName);
}

}  // namespace

// A day number that ends in 0 (NODELIST.070, NODELIST.100) is as good as any
// other: only the digits count.
bool IsNumberedName(std::string_view name) {
  if (name.empty()) return false;
  std::string_view tail = name.substr(name.size() < 3 ? 0 : name.size() - 3);
  for (char c : tail) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string FindNodelist(std::string_view pattern, DirectorySearch* search) {
  std::string current = search->First(pattern);
  if (IsNumberedName(current)) return current;
  std::string chosen;
  while (!current.empty()) {
    current = search->Next();
    if (IsNumberedName(current)) chosen = current;
  }
  return chosen;
}

bool LocateAndOpen(const RunConfig& config, FileSystem* fs, Console* console,
                   std::unique_ptr<InputFile>* configFile, RunFiles* files) {
  configFile->reset();

  std::string path = config.nodelistPath;
  if (HasWildcard(path)) {
    DirectorySearch search(fs);
    std::string name = FindNodelist(path, &search);
    if (name.empty()) {
      console->PrintLine("Unable to find nodelist; aborting",
                         Channel::kDiagnostic);
      return false;
    }
    // The found file lies in the folder that was searched, which is the
    // pattern's own folder when its file name has one.
    std::size_t folderEnd = path.find_last_of("\\/");
    path = (folderEnd == std::string::npos ? std::string()
                                           : path.substr(0, folderEnd)) +
           "\\" + name;
    CheckTextLength(path.size());
  }
  console->Print("Using nodelist: ");
  console->PrintLine(path);

  StopOnOpenError(CheckNameToOpen(path), path);
  StopOnOpenError(fs->OpenForReading(HostPathOf(path, *fs), &files->nodelist),
                  path);

  const std::string& routeName = config.routeFileName;
  StopOnOpenError(CheckNameToOpen(routeName), routeName);
  const FileIdentity nodelistIdentity = files->nodelist->Identity();
  StopOnOpenError(fs->OpenForWriting(HostPathOf(routeName, *fs),
                                     {&nodelistIdentity, 1},
                                     &files->routeFile),
                  routeName);
  files->nodelistPath = std::move(path);
  return true;
}

}  // namespace netsift
