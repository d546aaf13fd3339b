// In-memory stand-ins for the host, for tests and fuzzers: a file system
// whose directories list their entries in the order they were added, and
// (from base/string_sink.h) a console sink that collects bytes.
#ifndef NETSIFT_PLATFORM_FAKE_PLATFORM_H_
#define NETSIFT_PLATFORM_FAKE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/string_sink.h"
#include "platform/file_system.h"

namespace netsift {

// Paths are host paths ("nl/NODELIST.045"); a path without "/" lies in the
// current directory ".". "a/./b", "./b" and "b" name the same entries; a
// leading "/" names the root. Parent directories are made as needed.
class FakeFileSystem final : public FileSystem {
 public:
  FakeFileSystem();

  // Adds (or replaces) a regular file; new entries go to the end of their
  // directory's listing. Each entry made and each file replaced or
  // written gets a modification time one second after the one before.
  void AddFile(const std::string& path, std::string content,
               bool readOnly = false);
  void AddDirectory(const std::string& path, bool readOnly = false);
  // An entry that is neither a regular file nor a directory (a device).
  void AddDevice(const std::string& path);

  // Sets the modification time that the listing reports, in nanoseconds
  // since 1970. REQUIRES: the entry exists.
  void SetModified(const std::string& path, std::int64_t nanoseconds);

  bool HasFile(const std::string& path) const;
  std::string ContentOf(const std::string& path) const;  // "" when missing

  // Every successful open and every commit, in order: "read PATH",
  // "write PATH", "commit PATH" (PATH as passed in).
  const std::vector<std::string>& Log() const { return log_; }
  // Files open right now (inputs and outputs).
  int OpenFileCount() const { return openFiles_; }
  // Reads of an input file after it has already reported its end. A reader
  // that tests for the end before it reads never makes one.
  int ReadsAfterEnd() const { return readsAfterEnd_; }
  // The next OpenForReading or OpenForWriting fails with `number`.
  void FailNextOpen(int number) { failNextOpen_ = number; }
  // Writes fail with 61 once this many bytes have been written to one
  // output file.
  void FailWritesAfter(std::size_t bytes) { writeLimit_ = bytes; }
  // The next Discard of a new route file cannot remove it and reports its
  // name, "DIR/.NAME.netsift-new" (the file itself is not modelled).
  void FailNextRemoval() { failNextRemoval_ = true; }
  // Another program puts a new file under the name, as a rename over it
  // does (a new identity); the old file stays open where it is open.
  void RenameOver(const std::string& path, std::string content);
  // Runs once, right after the next successful OpenForWriting: another
  // program acting between the route file's open and its commit.
  void AfterNextOpenForWriting(std::function<void()> action) {
    afterOpen_ = std::move(action);
  }

  HostResult OpenForReading(const std::string& hostPath,
                            std::unique_ptr<InputFile>* file) override;
  HostResult OpenForWriting(const std::string& hostPath,
                            const RouteFileUse& use,
                            std::unique_ptr<OutputFile>* file) override;
  bool Exists(const std::string& hostPath) override;
  bool IsRegularFile(const std::string& hostPath) override;
  HostResult ListDirectory(const std::string& hostDir,
                           std::vector<DirectoryEntry>* entries) override;

  struct Node {
    enum Kind { kFile, kDirectory, kDevice } kind = kFile;
    std::string content;
    bool readOnly = false;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;          // nanoseconds since 1970
    std::vector<std::string> children;  // names, in the order added
  };

 private:
  friend class FakeInputFile;
  friend class FakeOutputFile;
  Node* Find(const std::string& path);
  const Node* Find(const std::string& path) const;
  Node* MakeDirectories(const std::string& path);
  Node* AddNode(const std::string& key, Node::Kind kind);
  // The next modification time of the fake's clock.
  std::int64_t Tick();

  std::map<std::string, Node> nodes_;  // by normalized path
  std::vector<std::string> log_;
  int openFiles_ = 0;
  int readsAfterEnd_ = 0;
  int failNextOpen_ = 0;
  std::function<void()> afterOpen_;
  bool failNextRemoval_ = false;
  std::size_t writeLimit_ = static_cast<std::size_t>(-1);
  std::uint64_t nextInode_ = 1;
  std::int64_t clock_ = std::int64_t{1600000000} * 1000000000;  // 2020
};

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_FAKE_PLATFORM_H_
