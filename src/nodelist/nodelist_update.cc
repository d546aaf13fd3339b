#include "nodelist/nodelist_update.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "nodelist/node_diff.h"
#include "platform/directory_search.h"
#include "platform/dos_path.h"
#include "text/file_name.h"
#include "text/line_reader.h"
#include "text/text_fields.h"

namespace netsift {
namespace {

constexpr Channel kDiag = Channel::kDiagnostic;

// A list made in memory by a check run, read as a file by the walk.
class MemoryListFile final : public InputFile {
 public:
  explicit MemoryListFile(std::shared_ptr<const std::string> bytes)
      : bytes_(std::move(bytes)) {}
  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = std::min(capacity, bytes_->size() - position_);
    std::memcpy(buffer, bytes_->data() + position_, *count);
    position_ += *count;
    return kNoError;
  }
  FileIdentity Identity() const override { return {}; }

 private:
  const std::shared_ptr<const std::string> bytes_;
  std::size_t position_ = 0;
};

// The list the differences apply to: a file, or a check run's list in
// memory.
struct CurrentList {
  std::string path;  // as printed
  std::string firstLine;
  std::shared_ptr<std::string> memory;  // null for a file
};

// Opens a list or a difference file by its DOS name: a text file as it
// is, a ZIP archive through its member.
std::unique_ptr<InputFile> OpenByName(std::string_view dosPath,
                                      FileSystem* fs) {
  Nodelist opened;
  opened.path = std::string(dosPath);
  OpenListFile(fs, nullptr, &opened);
  return std::move(opened.file);
}

std::unique_ptr<InputFile> OpenCurrent(const CurrentList& list,
                                       FileSystem* fs) {
  if (list.memory != nullptr) {
    return std::make_unique<MemoryListFile>(list.memory);
  }
  return OpenByName(list.path, fs);
}

// The first line of a file, without its line end; "" for an empty file.
std::string FirstLineOf(InputFile* file, std::string_view dosPath) {
  LineReader reader(file, std::string(dosPath));
  std::string_view line;
  if (!reader.NextLine(&line)) return {};
  return std::string(line);
}

bool HasWildcard(std::string_view path) {
  return path.find_first_of("?*") != std::string_view::npos;
}

bool SameName(std::string_view a, std::string_view b) {
  return LowerCase(a) == LowerCase(b);
}

// The difference files the name finds, in directory order, the list itself
// left out (a pattern such as "*.*" finds it too).
std::vector<std::string> CandidatesOf(const std::string& pattern,
                                      std::string_view listPath,
                                      FileSystem* fs) {
  std::vector<std::string> candidates;
  if (!HasWildcard(pattern)) {
    StopIfBadNameToOpen(pattern);
    // A device or pipe could keep the read waiting for ever.
    if (fs->IsRegularFile(HostPathOf(pattern, *fs)) &&
        !SameName(pattern, listPath)) {
      candidates.push_back(pattern);
    }
    return candidates;
  }
  StopIfBadNameToSearch(pattern);
  const std::size_t folderEnd = pattern.find_last_of("\\/");
  const std::string folder = folderEnd == std::string::npos
                                 ? std::string()
                                 : pattern.substr(0, folderEnd + 1);
  DirectorySearch search(fs);
  for (std::string name = search.First(pattern); !name.empty();
       name = search.Next()) {
    std::string path = folder + name;
    if (!SameName(path, listPath)) candidates.push_back(std::move(path));
  }
  return candidates;
}

// Takes the new list from the applier: into a new file beside the old list,
// or into memory. Learns the list's name from its first line.
class NewList final : public NewListSink {
 public:
  NewList(const CurrentList& from, std::string_view diffPath, bool write,
          std::span<const FileIdentity> protectedFiles, FileSystem* fs)
      : from_(from),
        diffPath_(diffPath),
        write_(write),
        protectedFiles_(protectedFiles),
        fs_(fs) {}

  bool Start(std::string_view firstLine, std::uint64_t commandLine) override;

  void Append(std::string_view bytes) override {
    if (!write_) {
      memory_->append(bytes);
      return;
    }
    StopIfError(file_->Write(bytes.data(), bytes.size()), path_);
  }

  // Puts the written file in place.
  void Commit() {
    if (!write_) return;
    StopIfError(file_->Commit(), path_);
  }

  CurrentList Result() const { return {path_, firstLine_, memory_}; }

 private:
  const CurrentList& from_;
  const std::string_view diffPath_;
  const bool write_;
  const std::span<const FileIdentity> protectedFiles_;
  FileSystem* const fs_;
  std::string path_;
  std::string firstLine_;
  std::unique_ptr<OutputFile> file_;
  std::shared_ptr<std::string> memory_;
};

bool NewList::Start(std::string_view firstLine, std::uint64_t commandLine) {
  std::optional<std::string> path = NewListPath(from_.path, firstLine);
  if (!path) {
    ErrorStop(kIoError,
              "difference file damaged: the new list's first line gives no "
              "day number",
              std::string(diffPath_) + " line " + std::to_string(commandLine));
  }
  CheckTextLength(path->size());
  path_ = std::move(*path);
  firstLine_ = std::string(firstLine);
  const std::string hostPath = HostPathOf(path_, *fs_);
  // A list that is there already is never replaced: with the same first
  // line it is this list, and the difference was applied before.
  if (fs_->Exists(hostPath)) {
    if (fs_->IsRegularFile(hostPath) &&
        FirstLineOf(OpenByName(path_, fs_).get(), path_) == firstLine) {
      return false;
    }
    ErrorStop(kFileAccess,
              "another list of that name is in the way of the new list from " +
                  std::string(diffPath_),
              path_);
  }
  if (!write_) {
    memory_ = std::make_shared<std::string>();
    return true;
  }
  const RouteFileUse use{protectedFiles_};
  StopIfError(fs_->OpenForWriting(hostPath, use, &file_), path_);
  return true;
}

void NoteApplied(const std::string& diffPath, const CurrentList& from,
                 const CurrentList& to, bool written, Console* console) {
  console->StartNewLine(kDiag);
  if (written) {
    console->PrintLine("Note: applied " + diffPath + " to " + from.path +
                           " and wrote " + to.path,
                       kDiag);
  } else {
    console->PrintLine("Note: applied " + diffPath + " to " + from.path +
                           " in memory; a run writes " + to.path,
                       kDiag);
  }
}

void NoteNotApplied(const std::vector<std::string>& candidates,
                    const std::vector<bool>& used, const CurrentList& list,
                    Console* console) {
  std::string names;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (used[i]) continue;
    if (!names.empty()) names += ", ";
    names += candidates[i];
  }
  if (names.empty()) return;
  console->StartNewLine(kDiag);
  console->Print("Note: for another list than " + list.path + ", not applied: ",
                 kDiag);
  console->Print(names, kDiag);
  console->NewLine(kDiag);
}

// Applies the difference file at `diffPath` to `list` when its first line
// matches. Returns false when it does not; otherwise *list becomes the
// result.
bool ApplyIfForList(const std::string& diffPath, bool write,
                    std::span<const FileIdentity> protectedFiles,
                    FileSystem* fs, Console* console, CurrentList* list) {
  if (FirstLineOf(OpenByName(diffPath, fs).get(), diffPath) !=
      list->firstLine) {
    return false;
  }
  const std::unique_ptr<InputFile> diffFile = OpenByName(diffPath, fs);
  const std::unique_ptr<InputFile> listFile = OpenCurrent(*list, fs);
  LineReader diffReader(diffFile.get(), diffPath);
  LineReader listReader(listFile.get(), list->path);
  NewList made(*list, diffPath, write, protectedFiles, fs);
  const DiffOutcome outcome =
      ApplyNodeDiff(&listReader, list->path, &diffReader, diffPath, &made);
  if (outcome == DiffOutcome::kNotForThisList) {
    // Its first line was the list's a moment ago.
    ErrorStop(kIoError, "the nodelist changed while it was read", list->path);
  }
  if (outcome == DiffOutcome::kListExists) {
    CurrentList existing = made.Result();
    console->StartNewLine(kDiag);
    console->PrintLine("Note: " + diffPath + " was applied before: " +
                           existing.path + " is there",
                       kDiag);
    *list = std::move(existing);
    return true;
  }
  // What was read may be a part of two versions when another program
  // wrote either file meanwhile (a download still in progress).
  if (listFile->CheckUnchanged() != kNoError) {
    ErrorStop(kIoError, "the nodelist changed while it was read", list->path);
  }
  if (diffFile->CheckUnchanged() != kNoError) {
    ErrorStop(kIoError, "the difference file changed while it was read",
              diffPath);
  }
  made.Commit();
  CurrentList result = made.Result();
  NoteApplied(diffPath, *list, result, write, console);
  *list = std::move(result);
  return true;
}

}  // namespace

std::optional<std::string> NewListPath(std::string_view listPath,
                                       std::string_view newFirstLine) {
  const std::optional<int> day = DayNumberOfFirstLine(newFirstLine);
  if (!day) return std::nullopt;
  const std::size_t nameStart = listPath.find_last_of("\\/") + 1;
  std::string_view name = listPath.substr(nameStart);
  name = name.substr(0, std::min(name.find('.'), name.size()));
  std::string digits = std::to_string(*day);
  digits.insert(0, 3 - digits.size(), '0');
  return std::string(listPath.substr(0, nameStart)) + std::string(name) + "." +
         digits;
}

void UpdateNodelist(const RunConfig& config, bool writeLists, FileSystem* fs,
                    Console* console, Nodelist* nodelist) {
  if (config.nodediffPath.empty()) return;
  const std::vector<std::string> candidates =
      CandidatesOf(config.nodediffPath, nodelist->path, fs);
  if (candidates.empty()) return;

  CurrentList list{
      nodelist->path,
      FirstLineOf(OpenByName(nodelist->path, fs).get(), nodelist->path),
      nullptr};
  const FileIdentity protectedFiles[] = {nodelist->file->Identity(),
                                         config.configIdentity};
  // Each difference applies at most once; a pass that applies one may make
  // another one fit that came before it in directory order.
  std::vector<bool> used(candidates.size(), false);
  bool changed = false;
  for (bool progress = true; progress;) {
    progress = false;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (used[i]) continue;
      if (ApplyIfForList(candidates[i], writeLists, protectedFiles, fs, console,
                         &list)) {
        used[i] = true;
        progress = true;
        changed = true;
      }
    }
  }
  NoteNotApplied(candidates, used, list, console);
  if (!changed) return;

  CloseNodelist(nodelist);
  nodelist->file = OpenCurrent(list, fs);
  nodelist->path = list.path;
  console->Print("Using nodelist: ");
  console->PrintLine(nodelist->path);
}

}  // namespace netsift
