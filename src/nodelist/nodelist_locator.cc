#include "nodelist/nodelist_locator.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "platform/dos_path.h"
#include "text/file_name.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

bool HasWildcard(std::string_view path) {
  return path.find_first_of("?*") != std::string_view::npos;
}

// After the abort: what the host searched, so that a run from another
// working directory (cron) shows where it looked.
void PrintSearchDetail(std::string_view pattern, FileSystem* fs,
                       std::string_view workingDirectory, Console* console) {
  std::string searched = SlashPath(pattern);
  if (!searched.empty() && (searched.back() == ':' || searched.back() == '/')) {
    searched += "*.*";
  }
  searched = HostPathOf(searched, *fs);
  // One piece, so that a long path wraps where it must and not before.
  std::string detail = "  searched for " + fs->ShownPath(searched);
  if (!searched.starts_with('/') && !workingDirectory.empty()) {
    detail += " in working directory ";
    detail += workingDirectory;
  }
  console->PrintLine(detail, Channel::kDiagnostic);
}

// The choice stays the old one (the first match when it is numbered, else
// the last numbered one), which may not be the newest list: the notes let
// the operator see what else lies there, and which list is the newest.
void NoteOtherNumberedLists(std::string_view pattern, std::string_view used,
                            FileSystem* fs, Console* console) {
  DirectorySearch search(fs);
  const std::vector<NumberedList> lists = NumberedMatches(pattern, &search);
  if (std::all_of(lists.begin(), lists.end(), [used](const NumberedList& list) {
        return list.name == used;
      })) {
    return;
  }
  console->StartNewLine(Channel::kDiagnostic);
  console->Print("Note: the search also found ", Channel::kDiagnostic);
  bool first = true;
  for (const NumberedList& list : lists) {
    if (list.name == used) continue;
    if (!first) console->Print(", ", Channel::kDiagnostic);
    console->Print(list.name, Channel::kDiagnostic);
    first = false;
  }
  console->NewLine(Channel::kDiagnostic);

  // Of lists with the same time the first in directory order is named, and
  // none when the used one is among them.
  const NumberedList* newest = &lists.front();
  std::int64_t usedTime = 0;
  for (const NumberedList& list : lists) {
    if (list.modified > newest->modified) newest = &list;
    if (list.name == used) usedTime = list.modified;
  }
  if (usedTime >= newest->modified) return;
  console->Print("Note: the newest of them by modification time is ",
                 Channel::kDiagnostic);
  console->Print(newest->name, Channel::kDiagnostic);
  console->NewLine(Channel::kDiagnostic);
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

std::vector<NumberedList> NumberedMatches(std::string_view pattern,
                                          DirectorySearch* search) {
  std::vector<NumberedList> lists;
  for (std::string name = search->First(pattern); !name.empty();
       name = search->Next()) {
    if (IsNumberedName(name)) {
      lists.push_back({std::move(name), search->Modified()});
    }
  }
  return lists;
}

bool OpenNodelist(const RunConfig& config, FileSystem* fs, Console* console,
                  std::string_view workingDirectory, Nodelist* nodelist) {
  std::string path = config.nodelistPath;
  std::string found;
  if (HasWildcard(path)) {
    StopIfBadNameToSearch(path);
    DirectorySearch search(fs);
    std::string name = FindNodelist(path, &search);
    if (name.empty()) {
      console->PrintLine("Unable to find nodelist; aborting",
                         Channel::kDiagnostic);
      PrintSearchDetail(path, fs, workingDirectory, console);
      return false;
    }
    found = name;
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
  if (!found.empty()) {
    NoteOtherNumberedLists(config.nodelistPath, found, fs, console);
  }

  StopIfBadNameToOpen(path, "the configuration has no nodelist line");
  StopIfError(fs->OpenForReading(HostPathOf(path, *fs), &nodelist->file), path);
  nodelist->path = std::move(path);
  return true;
}

void CloseNodelist(Nodelist* nodelist) {
  const int changed = nodelist->file->CheckUnchanged();
  if (changed != kNoError) {
    ErrorStop(changed, "the nodelist changed while it was read",
              nodelist->path);
  }
  nodelist->file.reset();
}

}  // namespace netsift
