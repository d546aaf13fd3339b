#include "nodelist/nodelist_locator.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "nodelist/zip_archive.h"
#include "platform/dos_path.h"
#include "text/file_name.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

constexpr std::size_t kCrcReadSize = 128 * 1024;

// The found name in the folder that was searched, which is the pattern's
// own folder when its file name has one.
std::string FoundPath(std::string_view pattern, std::string_view name) {
  const std::size_t folderEnd = pattern.find_last_of("\\/");
  return (folderEnd == std::string_view::npos
              ? std::string()
              : std::string(pattern.substr(0, folderEnd))) +
         "\\" + std::string(name);
}

// Up to kKindBytes first bytes of `file`; fewer only at its end.
std::string FirstBytes(InputFile* file, std::string_view dosName, bool* ended) {
  *ended = false;
  std::string first(kKindBytes, '\0');
  std::size_t have = 0;
  while (have < first.size()) {
    std::size_t count = 0;
    StopIfError(file->Read(first.data() + have, first.size() - have, &count),
                dosName);
    if (count == 0) {
      *ended = true;
      break;
    }
    have += count;
  }
  first.resize(have);
  return first;
}

// The kind of the file at `dosPath` by its first bytes; kText when it
// cannot be read.
FileKind KindAt(const std::string& dosPath, FileSystem* fs) {
  std::unique_ptr<InputFile> file;
  if (fs->OpenForReading(HostPathOf(dosPath, *fs), &file) != 0) {
    return FileKind::kText;
  }
  std::string first(kKindBytes, '\0');
  std::size_t have = 0;
  while (have < first.size()) {
    std::size_t count = 0;
    if (file->Read(first.data() + have, first.size() - have, &count) != 0 ||
        count == 0) {
      break;
    }
    have += count;
  }
  first.resize(have);
  return KindOfFile(first);
}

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
                                         DirectorySearch* search,
                                         FileSystem* fs) {
  std::vector<FoundList> lists;
  bool archiveNames = false;
  for (std::string name = search->First(pattern); !name.empty();
       name = search->Next()) {
    if (IsNumberedName(name)) {
      lists.push_back({std::move(name), search->Modified()});
    } else if (fs != nullptr && IsArchiveName(name)) {
      // Looked at below, once the search is done with the folder.
      lists.push_back({std::move(name), search->Modified()});
      archiveNames = true;
    }
  }
  if (!archiveNames) return lists;
  // A name like NODELIST.Z99 counts when the file is an archive.
  std::erase_if(lists, [&](const FoundList& list) {
    return !IsNumberedName(list.name) &&
           !IsArchiveKind(KindAt(FoundPath(pattern, list.name), fs));
  });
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

std::string FindNodelist(std::string_view pattern, DirectorySearch* search,
                         FileSystem* fs) {
  const std::vector<FoundList> lists = QualifyingMatches(pattern, search, fs);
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
    lists = QualifyingMatches(path, &search, fs);
    if (lists.empty()) {
      console->PrintLine("Unable to find nodelist; aborting",
                         Channel::kDiagnostic);
      PrintSearchDetail(path, fs, workingDirectory, console);
      return false;
    }
    found = NewestOf(lists).name;
    path = FoundPath(path, found);
    CheckTextLength(path.size());
  }
  console->Print("Using nodelist: ");
  console->PrintLine(path);
  if (!found.empty()) {
    NoteOtherLists(lists, found, console);
  }

  StopIfBadNameToOpen(path, "the configuration has no nodelist line");
  nodelist->path = std::move(path);
  OpenListFile(fs, console, nodelist);
  return true;
}

void OpenListFile(FileSystem* fs, Console* console, Nodelist* nodelist) {
  const std::string& path = nodelist->path;
  const std::string hostPath = HostPathOf(path, *fs);
  std::unique_ptr<InputFile> file;
  StopIfError(fs->OpenForReading(hostPath, &file), path);
  bool ended = false;
  std::string first = FirstBytes(file.get(), path, &ended);
  const FileKind kind = KindOfFile(first);
  if (kind == FileKind::kText) {
    nodelist->file = WithBytesPutBack(std::move(file), std::move(first), ended);
    return;
  }
  if (kind == FileKind::kUtf16) {
    ErrorStop(kFileAccess,
              "the nodelist is UTF-16 text, which netsift does not read; "
              "save it as plain text",
              path);
  }
  if (kind != FileKind::kZip) {
    ErrorStop(kFileAccess,
              "the nodelist is " + std::string(KindName(kind)) +
                  ", which netsift does not read; unpack it first",
              path);
  }
  // The archive is read once for its directory, and opened again to read
  // the member; both times it must be the same file, unchanged.
  std::unique_ptr<InputFile> whole =
      WithBytesPutBack(std::move(file), std::move(first), ended);
  const ZipMember member = ChooseZipMember(whole.get(), 0, path);
  const FileIdentity identity = whole->Identity();
  if (whole->CheckUnchanged() != kNoError) {
    ErrorStop(kIoError, "the nodelist changed while it was read", path);
  }
  whole.reset();
  StopIfError(fs->OpenForReading(hostPath, &file), path);
  if (!(file->Identity() == identity)) {
    ErrorStop(kIoError, "the nodelist changed while it was read", path);
  }
  if (console != nullptr) {
    console->StartNewLine(Channel::kDiagnostic);
    console->PrintLine("Note: the list is " + member.name + " in this archive",
                       Channel::kDiagnostic);
  }
  nodelist->file = OpenZipMember(std::move(file), member, path);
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
  OpenListFile(fs, nullptr, nodelist);
  if (!(nodelist->file->Identity() == identity)) {
    ErrorStop(kIoError, "the nodelist changed while it was read",
              nodelist->path);
  }
  return finding;
}

void CloseNodelist(Nodelist* nodelist) {
  const HostResult changed = nodelist->file->CheckUnchanged();
  if (!changed.ok()) {
    ErrorStop(changed.number(), "the nodelist changed while it was read",
              nodelist->path);
  }
  nodelist->file.reset();
}

}  // namespace netsift
