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

constexpr std::size_t kCrcReadSize = 128 * 1024;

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
  std::string detail = "  searched for " + searched;
  if (!searched.starts_with('/') && !workingDirectory.empty()) {
    detail += " in working directory ";
    detail += workingDirectory;
  }
  console->PrintLine(detail, Channel::kDiagnostic);
}

// Last week's list left beside this week's is passed over; the note lets
// the operator see what else lies there.
void NoteOtherLists(const std::vector<FoundList>& lists, std::string_view used,
                    Console* console) {
  if (std::all_of(lists.begin(), lists.end(), [used](const FoundList& list) {
        return list.name == used;
      })) {
    return;
  }
  console->StartNewLine(Channel::kDiagnostic);
  console->Print("Note: the search also found ", Channel::kDiagnostic);
  bool first = true;
  for (const FoundList& list : lists) {
    if (list.name == used) continue;
    if (!first) console->Print(", ", Channel::kDiagnostic);
    console->Print(list.name, Channel::kDiagnostic);
    first = false;
  }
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

std::vector<FoundList> QualifyingMatches(std::string_view pattern,
                                         DirectorySearch* search) {
  std::vector<FoundList> lists;
  for (std::string name = search->First(pattern); !name.empty();
       name = search->Next()) {
    if (IsNumberedName(name)) {
      lists.push_back({std::move(name), search->Modified()});
    }
  }
  return lists;
}

// Directory order says nothing about age (hash order on most Linux file
// systems, by name on NTFS); the time of the last change does.
const FoundList& NewestOf(const std::vector<FoundList>& lists) {
  const FoundList* newest = &lists.front();
  for (const FoundList& list : lists) {
    if (list.modified > newest->modified) newest = &list;
  }
  return *newest;
}

std::string FindNodelist(std::string_view pattern, DirectorySearch* search) {
  const std::vector<FoundList> lists = QualifyingMatches(pattern, search);
  return lists.empty() ? std::string() : NewestOf(lists).name;
}

bool OpenNodelist(const RunConfig& config, FileSystem* fs, Console* console,
                  std::string_view workingDirectory, Nodelist* nodelist) {
  std::string path = config.nodelistPath;
  std::string found;
  std::vector<FoundList> lists;
  if (HasWildcard(path)) {
    StopIfBadNameToSearch(path);
    DirectorySearch search(fs);
    lists = QualifyingMatches(path, &search);
    if (lists.empty()) {
      console->PrintLine("Unable to find nodelist; aborting",
                         Channel::kDiagnostic);
      PrintSearchDetail(path, fs, workingDirectory, console);
      return false;
    }
    const std::string& name = NewestOf(lists).name;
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
    NoteOtherLists(lists, found, console);
  }

  StopIfBadNameToOpen(path, "the configuration has no nodelist line");
  StopIfError(fs->OpenForReading(HostPathOf(path, *fs), &nodelist->file), path);
  nodelist->path = std::move(path);
  return true;
}

CrcFinding CheckNodelistCrc(const NodelistCrc& crc, CrcCheck check,
                            std::string_view dosName, Console* console) {
  if (check == CrcCheck::kOff) return CrcFinding::kNotComputed;
  std::uint32_t stated = 0;
  if (!StatedCrc(crc.firstLine(), &stated)) return CrcFinding::kNoCrc;
  if (crc.complete() && crc.value() == stated) return CrcFinding::kMatched;
  // A download cut short or a list edited by hand: the routes would miss
  // what the list lost.
  const std::string cause = "nodelist damaged: CRC " + CrcText(crc.value()) +
                            " computed, " + CrcText(stated) +
                            " in its first line";
  if (check == CrcCheck::kCheck) ErrorStop(kIoError, cause, dosName);
  console->StartNewLine(Channel::kDiagnostic);
  // One piece, as the error line would be.
  console->PrintLine("Note: " + cause + ": " + std::string(dosName),
                     Channel::kDiagnostic);
  return CrcFinding::kMismatchNoted;
}

CrcFinding CheckNodelistFirst(const RunConfig& config, FileSystem* fs,
                              Console* console, Nodelist* nodelist) {
  NodelistCrc crc;
  std::unique_ptr<char[]> buffer(new char[kCrcReadSize]);
  for (;;) {
    std::size_t count = 0;
    StopIfError(nodelist->file->Read(buffer.get(), kCrcReadSize, &count),
                nodelist->path);
    if (count == 0) break;
    crc.Feed(buffer.get(), count);
    if (crc.complete()) break;
  }
  crc.End();
  const FileIdentity identity = nodelist->file->Identity();
  CloseNodelist(nodelist);
  const CrcFinding finding =
      CheckNodelistCrc(crc, config.crc, nodelist->path, console);
  StopIfError(
      fs->OpenForReading(HostPathOf(nodelist->path, *fs), &nodelist->file),
      nodelist->path);
  if (!(nodelist->file->Identity() == identity)) {
    ErrorStop(kIoError, "the nodelist changed while it was read",
              nodelist->path);
  }
  return finding;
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
