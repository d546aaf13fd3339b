/*
 * Keeps a whole file system in memory so that tests can control listing order, times and failures.
 * Nodes are stored under normalized keys, and directories also hold their children's names in the
 * order of creation. An open hands out a reader with its own copy of the content, or a writer that
 * replaces the file at Commit or writes straight into the node. Inode numbers tie these together:
 * a replaced file gets a new one and a file changed in place keeps its own, which is how readers
 * and writers notice changes. The file objects point back to the file system, so it must outlive
 * them.
 */
#include "platform/fake_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_number.h"

namespace netsift {

namespace {

// The one key of a path: "." for the current directory, "/" for the root,
// "a/b" and "/a/b" below them; empty and "." components dropped, ".."
// folded where it has a parent to cancel.
std::string KeyOf(const std::string& path) {
  // "a/../b/./c" becomes "b/c", "/../x" becomes "/x", and "../x" stays as it is.
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With "<=" a trailing empty component is still visited; the start then moves past the size and
  // ends the loop.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept at the front cannot be cancelled by another one, so "../.." keeps
      // both.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute) continue;  // the root is its own parent
    }
    parts.push_back(std::move(part));
  }
  std::string key = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) key += '/';
    key += parts[i];
  }
  return key.empty() ? "." : key;
}

bool IsTopKey(const std::string& key) { return key == "." || key == "/"; }

// A key that ends in ".." names a directory above the fake's current one,
// which it does not hold; as a file it can only be a directory.
bool IsParentKey(const std::string& key) {
  return key == ".." || key.ends_with("/..");
}

// "a/b" gives "a", "/a" gives "/" and "a" gives ".". A top key gives itself, so callers that need
// a real parent test IsTopKey first.
std::string ParentKeyOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return key.substr(0, slash);
}

std::string NameOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

}  // namespace

// Reads a copy taken at the open, as a POSIX reader keeps reading the file
// it opened even when the name is replaced meanwhile. A file written in
// place meanwhile (AddFile under its name) counts as changed.
class FakeInputFile final : public InputFile {
 public:
  FakeInputFile(FakeFileSystem* fs, std::string key, std::string content,
                std::uint64_t inode)
      : fs_(fs),
        key_(std::move(key)),
        content_(std::move(content)),
        inode_(inode) {
    // Readers and writers share this count; each adds one when built and takes it back when
    // destroyed.
    ++fs_->openFiles_;
  }
  ~FakeInputFile() override { --fs_->openFiles_; }

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    // Counts calls made after the end was already reported, so a test can see whether a caller
    // reads on.
    if (endReported_) ++fs_->readsAfterEnd_;
    const std::size_t n = std::min(capacity, content_.size() - position_);
    std::copy_n(content_.data() + position_, n, buffer);
    position_ += n;
    *count = n;
    // A read with no capacity also yields 0 bytes but says nothing about the end.
    if (n == 0 && capacity > 0) endReported_ = true;
    return 0;
  }

  FileIdentity Identity() const override {
    FileIdentity identity;
    identity.known = true;
    // The fake has a single device; OpenForWriting compares with the same number.
    identity.device = 1;
    identity.inode = inode_;
    return identity;
  }

  std::uint64_t KnownSize() const override { return content_.size(); }

  HostResult CheckUnchanged() override {
    // Only the same inode with other content is an error. After RenameOver or a Commit the name
    // leads to a new inode, and the reader's copy still stands for the file it opened. Rewriting
    // the file with equal content passes too.
    const FakeFileSystem::Node* node = fs_->Find(key_);
    if (node != nullptr && node->inode == inode_ && node->content != content_) {
      return kIoError;
    }
    return 0;
  }

 private:
  FakeFileSystem* const fs_;
  const std::string key_;
  const std::string content_;
  const std::uint64_t inode_;
  std::size_t position_ = 0;
  bool endReported_ = false;
};

// Collects the new content and puts it in the target's place at Commit; a
// device, or a file whose directory takes no new file, is written directly.
// The old content is the file's as it was at the open, as a POSIX
// descriptor keeps the file it opened.
class FakeOutputFile final : public OutputFile {
 public:
  FakeOutputFile(FakeFileSystem* fs, std::string path, std::string key,
                 bool direct, bool emptyFirst, const FakeFileSystem::Node* old)
      : fs_(fs),
        path_(std::move(path)),
        key_(std::move(key)),
        direct_(direct),
        emptyFirst_(emptyFirst) {
    ++fs_->openFiles_;
    if (old != nullptr) {
      old_ = old->kind == FakeFileSystem::Node::kFile
                 ? OldRouteFile::kRegularFile
                 : OldRouteFile::kOther;
      // Copied, because later changes to the node must not show in ReadOld; the inode lets Commit
      // see whether the name was taken over.
      oldContent_ = old->content;
      oldInode_ = old->inode;
    }
  }

  OldRouteFile Old() const override { return old_; }

  HostResult ReadOld(std::uint64_t offset, char* buffer, std::size_t capacity,
                     std::size_t* count) override {
    *count = 0;
    // Reading at or behind the end is a success with a count of 0.
    if (offset >= oldContent_.size()) return 0;
    *count = std::min<std::size_t>(capacity, oldContent_.size() - offset);
    std::copy_n(oldContent_.data() + offset, *count, buffer);
    return 0;
  }

  ~FakeOutputFile() override { --fs_->openFiles_; }

  std::string Discard() override {
    if (committed_) return {};
    // Closes the output as Commit does: a later Write gets kBadFileNumber and a later Commit does
    // nothing.
    committed_ = true;
    pending_.clear();
    // A direct write has no separate new file to remove, so it returns before using up the planned
    // failure. Otherwise the failure works once and the result names the file left behind:
    // "nl/.ROUTE.CFG.netsift-new" for "nl/ROUTE.CFG".
    if (direct_ || !std::exchange(fs_->failNextRemoval_, false)) return {};
    const std::string parent = ParentKeyOf(key_);
    return (parent == "." ? "" : parent + "/") + "." + NameOf(key_) +
           ".netsift-new";
  }

  // A device is written directly as well, but its emptyFirst_ is false.
  bool WritesInPlace() const override { return direct_ && emptyFirst_; }

  HostResult Write(const char* data, std::size_t size) override {
    if (committed_) return kBadFileNumber;
    std::size_t accepted = size;
    int result = 0;
    // The limit applies to each output separately. With a limit of 10 and 8 bytes written, a write
    // of 5 stores 2 and returns kDiskFull.
    if (written_ + size > fs_->writeLimit_) {
      // The comparison keeps the unsigned subtraction from wrapping when the limit lies below what
      // is already written.
      accepted = fs_->writeLimit_ > written_ ? fs_->writeLimit_ - written_ : 0;
      result = kDiskFull;
    }
    std::string* sink = &pending_;
    if (direct_) {
      FakeFileSystem::Node* node = fs_->Find(key_);
      if (node == nullptr) return kIoError;
      // The exchange makes this happen once; later writes append.
      if (std::exchange(emptyFirst_, false)) node->content.clear();
      sink = &node->content;
    }
    sink->append(data, accepted);
    written_ += accepted;
    if (direct_) fs_->Find(key_)->modified = fs_->Tick();
    return result;
  }

  HostResult Commit() override {
    if (committed_) return 0;
    committed_ = true;
    // Logged before the checks, so a commit that fails leaves its entry too.
    fs_->log_.push_back("commit " + path_);
    if (direct_) {
      FakeFileSystem::Node* node = fs_->Find(key_);
      // Without any Write the file has not been emptied yet, and an empty output must still
      // replace the old content.
      if (node != nullptr && std::exchange(emptyFirst_, false)) {
        node->content.clear();
        node->modified = fs_->Tick();
      }
      return 0;
    }
    FakeFileSystem::Node* parent = fs_->Find(ParentKeyOf(key_));
    if (parent == nullptr || parent->kind != FakeFileSystem::Node::kDirectory) {
      return kPathNotFound;
    }
    FakeFileSystem::Node* node = fs_->Find(key_);
    // The name must still lead to the file found at the open.
    if ((node == nullptr) != (old_ == OldRouteFile::kNone) ||
        (node != nullptr && node->inode != oldInode_)) {
      // Reached when a file appeared where there was none, when the old one is gone, or when
      // RenameOver gave the name a new inode. AddFile on an existing name keeps the inode, so that
      // change is not noticed here.
      return {kIoError, "the route file changed during the run"};
    }
    if (node == nullptr) {
      node = fs_->AddNode(key_, FakeFileSystem::Node::kFile);
    } else if (node->kind == FakeFileSystem::Node::kDirectory) {
      return kFileAccess;
    } else {
      // The replacement is a new file under the old name.
      node->inode = fs_->nextInode_++;
    }
    node->content = std::move(pending_);
    node->modified = fs_->Tick();
    return 0;
  }

 private:
  FakeFileSystem* const fs_;
  const std::string path_;
  const std::string key_;
  const bool direct_;
  bool emptyFirst_;
  OldRouteFile old_ = OldRouteFile::kNone;
  std::string oldContent_;
  std::uint64_t oldInode_ = 0;
  std::string pending_;
  std::size_t written_ = 0;
  bool committed_ = false;
};

FakeFileSystem::FakeFileSystem() {
  // The two tops are made by hand, since AddNode needs an existing parent. They also end the
  // recursion in MakeDirectories.
  for (const char* top : {".", "/"}) {
    Node& node = nodes_[top];
    node.kind = Node::kDirectory;
    node.inode = nextInode_++;
  }
}

FakeFileSystem::Node* FakeFileSystem::Find(const std::string& path) {
  const auto it = nodes_.find(KeyOf(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

const FakeFileSystem::Node* FakeFileSystem::Find(
    const std::string& path) const {
  const auto it = nodes_.find(KeyOf(path));
  return it == nodes_.end() ? nullptr : &it->second;
}

// REQUIRES: `key` is a key and names no node yet; its parent exists.
FakeFileSystem::Node* FakeFileSystem::AddNode(const std::string& key,
                                              Node::Kind kind) {
  // The order of these additions is the order in which ListDirectory reports the names.
  nodes_[ParentKeyOf(key)].children.push_back(NameOf(key));
  Node& node = nodes_[key];
  node.kind = kind;
  node.inode = nextInode_++;
  node.modified = Tick();
  return &node;
}

FakeFileSystem::Node* FakeFileSystem::MakeDirectories(const std::string& path) {
  const std::string key = KeyOf(path);
  // Whatever already has this key is returned unchanged, even if it is not a directory.
  if (Node* node = Find(key)) return node;
  MakeDirectories(ParentKeyOf(key));
  return AddNode(key, Node::kDirectory);
}

void FakeFileSystem::AddFile(const std::string& path, std::string content,
                             bool readOnly) {
  const std::string key = KeyOf(path);
  Node* node = Find(key);
  // An existing node keeps its inode and its place in the listing, so this acts as a write in
  // place. RenameOver is the variant with a new inode.
  if (node == nullptr) {
    MakeDirectories(ParentKeyOf(key));
    node = AddNode(key, Node::kFile);
  }
  node->kind = Node::kFile;
  node->content = std::move(content);
  node->readOnly = readOnly;
  node->modified = Tick();
}

void FakeFileSystem::SetModified(const std::string& path,
                                 std::int64_t nanoseconds) {
  // REQUIRES: the path names a node.
  Find(path)->modified = nanoseconds;
}

std::int64_t FakeFileSystem::Tick() {
  // Moves the clock by one second in nanoseconds, so each stamp is later than the one Tick gave
  // before.
  clock_ += 1000000000;
  return clock_;
}

void FakeFileSystem::AddDirectory(const std::string& path, bool readOnly) {
  MakeDirectories(path)->readOnly = readOnly;
}

void FakeFileSystem::AddDevice(const std::string& path) {
  const std::string key = KeyOf(path);
  Node* node = Find(key);
  if (node == nullptr) {
    MakeDirectories(ParentKeyOf(key));
    node = AddNode(key, Node::kDevice);
  }
  node->kind = Node::kDevice;
  node->content.clear();
}

bool FakeFileSystem::HasFile(const std::string& path) const {
  const Node* node = Find(path);
  return node != nullptr && node->kind != Node::kDirectory;
}

std::string FakeFileSystem::ContentOf(const std::string& path) const {
  const Node* node = Find(path);
  return node == nullptr ? std::string() : node->content;
}

HostResult FakeFileSystem::OpenForReading(const std::string& hostPath,
                                          std::unique_ptr<InputFile>* file) {
  // The planned failure works once, for whichever open comes next, reading or writing, and comes
  // before the checks of the name.
  if (const int number = std::exchange(failNextOpen_, 0); number != 0) {
    return number;
  }
  if (hostPath.empty()) return kBadFileName;
  const std::string key = KeyOf(hostPath);
  if (IsParentKey(key)) return kFileAccess;
  const Node* node = Find(key);
  if (node == nullptr) {
    // With a directory "nl", a missing "nl/X" gives kFileNotFound, while "none/X" gives
    // kPathNotFound.
    const Node* parent = IsTopKey(key) ? nullptr : Find(ParentKeyOf(key));
    return parent != nullptr && parent->kind == Node::kDirectory
               ? kFileNotFound
               : kPathNotFound;
  }
  if (node->kind == Node::kDirectory) return kFileAccess;
  *file =
      std::make_unique<FakeInputFile>(this, key, node->content, node->inode);
  log_.push_back("read " + hostPath);
  return 0;
}

HostResult FakeFileSystem::OpenForWriting(const std::string& hostPath,
                                          const RouteFileUse& use,
                                          std::unique_ptr<OutputFile>* file) {
  if (const int number = std::exchange(failNextOpen_, 0); number != 0) {
    return number;
  }
  if (hostPath.empty()) return kBadFileName;
  const std::string key = KeyOf(hostPath);
  if (IsParentKey(key)) return kFileAccess;
  Node* node = Find(key);
  const Node* parent = IsTopKey(key) ? nullptr : Find(ParentKeyOf(key));
  bool direct = false;
  bool emptyFirst = false;
  if (node != nullptr) {
    if (node->kind == Node::kDirectory) return kFileAccess;
    // Compared by inode, not by name. This comes before the device and read-only checks, so a
    // protected file gives kFileAlreadyOpen whatever its other properties are.
    for (const FileIdentity& identity : use.protectedFiles) {
      if (identity.known && identity.device == 1 &&
          identity.inode == node->inode) {
        return kFileAlreadyOpen;
      }
    }
    if (node->kind == Node::kDevice) {
      if (use.readsOld) {
        return {
            kFileAccess,
            "route file is not a regular file; no marked block can be read"};
      }
      // emptyFirst stays false here, so what is written is appended to the device's content.
      direct = true;
    } else if (node->readOnly) {
      return kFileAccess;
    } else if (parent != nullptr && parent->readOnly) {
      // No new file can be made beside it: the file is written in place,
      // emptied at the first write or at the commit.
      direct = true;
      emptyFirst = true;
    }
  } else {
    if (parent == nullptr || parent->kind != Node::kDirectory) {
      return kPathNotFound;
    }
    if (parent->readOnly) return kFileAccess;
  }
  *file = std::make_unique<FakeOutputFile>(this, hostPath, key, direct,
                                           emptyFirst, node);
  // A check run only looks at a device.
  if (!(use.checkOnly && node != nullptr && node->kind == Node::kDevice)) {
    log_.push_back("write " + hostPath);
  }
  // The hook is cleared before it runs, so an open made inside it does not call it again. It runs
  // when the old content and inode are already captured, which lets a test change the file between
  // the open and the commit.
  if (afterOpen_) std::exchange(afterOpen_, nullptr)();
  return 0;
}

void FakeFileSystem::RenameOver(const std::string& path, std::string content) {
  AddFile(path, std::move(content));
  // The new inode makes the change look like a replacement: an open reader still passes
  // CheckUnchanged, while an open writer that is not direct fails at Commit.
  Find(path)->inode = nextInode_++;
}

bool FakeFileSystem::Exists(const std::string& hostPath) {
  // The empty path needs its own test, because KeyOf would turn it into "." and find the current
  // directory.
  return !hostPath.empty() && Find(hostPath) != nullptr;
}

bool FakeFileSystem::IsRegularFile(const std::string& hostPath) {
  const Node* node = hostPath.empty() ? nullptr : Find(hostPath);
  return node != nullptr && node->kind == Node::kFile;
}

HostResult FakeFileSystem::ListDirectory(const std::string& hostDir,
                                         std::vector<DirectoryEntry>* entries) {
  // Cleared before the checks, so a failed listing leaves no old entries.
  entries->clear();
  const std::string key = KeyOf(hostDir);
  const Node* dir = Find(key);
  if (dir == nullptr || dir->kind != Node::kDirectory) return kPathNotFound;
  for (const std::string& name : dir->children) {
    // MakeDirectories can record ".." as a child when a path such as "../x" is added; it is no
    // name of an entry.
    if (name == "..") continue;
    // For the root this builds "//name" and for the current directory "./name"; KeyOf inside Find
    // brings both to the stored key.
    const Node* child = Find(key + "/" + name);
    DirectoryEntry entry;
    entry.name = name;
    entry.isRegularFile = child->kind == Node::kFile;
    entry.isDirectory = child->kind == Node::kDirectory;
    entry.modified = child->modified;
    entries->push_back(std::move(entry));
  }
  return 0;
}

}  // namespace netsift
