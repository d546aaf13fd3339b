// The route file on Windows: a hidden new file beside the old one that a
// replacing move puts in its place, or the target written directly.
#include "platform/windows_output_file.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "platform/windows_file_system.h"

namespace netsift {

namespace {

// Others may read, write, rename and delete a file while the run holds it,
// as they may on POSIX; only the commit's move needs the target free.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// How long a commit waits for another program to let go of the route file.
constexpr DWORD kInUseWaitMs = 5000;
constexpr DWORD kInUseRetryMs = 100;

constexpr std::string_view kInUseCause = "in use by another program";

// The new file that the control handler removes when the run is
// interrupted. One route file is written at a time.
std::atomic<const wchar_t*> uncommittedFile{nullptr};

int LastError() { return ErrorNumberOfWindowsError(GetLastError()); }

// Writes every byte or returns the error number.
int WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk =
        size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return LastError();
    if (written == 0) return kDiskFull;
    data += written;
    size -= written;
  }
  return 0;
}

// Written straight into the target: a device such as NUL, or a file in a
// directory that does not let a new file be made beside it.
class DirectOutputFile final : public OutputFile {
 public:
  DirectOutputFile(HANDLE handle, bool emptyFirst)
      : handle_(handle), emptyFirst_(emptyFirst) {}
  ~DirectOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  HostResult Write(const char* data, std::size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kBadFileNumber;
    if (const int emptied = EmptyFirst(); emptied != 0) return emptied;
    return WriteAll(handle_, data, size);
  }

  HostResult Commit() override {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    if (const int emptied = EmptyFirst(); emptied != 0) return emptied;
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(handle) ? 0 : LastError();
  }

  bool WritesInPlace() const override { return emptyFirst_; }

 private:
  int EmptyFirst() {
    if (!std::exchange(emptyFirst_, false)) return 0;
    return SetEndOfFile(handle_) ? 0 : LastError();
  }

  HANDLE handle_;
  bool emptyFirst_;
};

// A target that exists and may be written: a refused replacement of it
// means that another program holds it open (Windows will not replace or
// remove a file while others have it open, whatever they share), not that
// the run lacks the right.
bool IsWritableFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
             0;
}

bool IsInUse(DWORD code, const std::wstring& target) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_USER_MAPPED_FILE ||
         (code == ERROR_ACCESS_DENIED && IsWritableFile(target));
}

// The answers of a host or file system that does not know the replacement
// by handle: Windows before 10 1607, FAT volumes, some network shares,
// wine.
bool IsUnsupported(DWORD code) {
  return code == ERROR_INVALID_PARAMETER || code == ERROR_INVALID_FUNCTION ||
         code == ERROR_NOT_SUPPORTED || code == ERROR_CALL_NOT_IMPLEMENTED;
}

// SetFileInformationByHandle's FileRenameInfoEx and its flags, which the
// MinGW headers declare only for a later _WIN32_WINNT than the program's.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// Gives the file of `handle` the name `target`, replacing what has that name
// even while other programs hold it open with delete sharing: they keep
// reading the old file, which goes when the last of them closes it.
// Returns ERROR_SUCCESS or the Windows error code.
DWORD RenameByHandle(HANDLE handle, const std::wstring& target) {
  // The name is taken as a whole path: relative to nothing, with "\".
  const DWORD needed = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return GetLastError();
  std::wstring full(needed, L'\0');
  const DWORD length =
      GetFullPathNameW(target.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return ERROR_BAD_PATHNAME;
  full.resize(length);
  // FILE_RENAME_INFO with its name inside; Flags takes ReplaceIfExists's
  // place.
  struct RenameInfo {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[1];
  };
  const std::size_t nameBytes = full.size() * sizeof(WCHAR);
  const std::size_t size =
      offsetof(RenameInfo, fileName) + nameBytes + sizeof(WCHAR);
  if (nameBytes > MAXDWORD / 2) return ERROR_FILENAME_EXCED_RANGE;
  std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<RenameInfo*>(storage.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->rootDirectory = nullptr;
  info->fileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->fileName, full.c_str(), nameBytes + sizeof(WCHAR));
  return SetFileInformationByHandle(handle, kFileRenameInfoEx, info,
                                    static_cast<DWORD>(size))
             ? ERROR_SUCCESS
             : GetLastError();
}

// A hidden new file beside the target that replaces it by a move at Commit,
// so that a reader of the target sees the old or the new content, never a
// part.
class ReplacingOutputFile final : public OutputFile {
 public:
  ReplacingOutputFile(HANDLE handle, std::wstring tempPath,
                      std::wstring targetPath, DWORD attributes)
      : handle_(handle),
        tempPath_(std::move(tempPath)),
        targetPath_(std::move(targetPath)),
        attributes_(attributes) {
    uncommittedFile.store(tempPath_.c_str());
  }

  ~ReplacingOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
      Remove();
    }
  }

  HostResult Write(const char* data, std::size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kBadFileNumber;
    return WriteAll(handle_, data, size);
  }

  HostResult Commit() override {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    int result = FlushFileBuffers(handle_) ? 0 : LastError();
    if (result == 0) result = TakeOverAttributes(handle_);
    if (result == 0) result = MoveIntoPlace();
    if (handle_ != INVALID_HANDLE_VALUE) {
      const int closed = CloseHandle(handle_) ? 0 : LastError();
      handle_ = INVALID_HANDLE_VALUE;
      if (result == 0) result = closed;
    }
    if (result != 0) Remove();
    uncommittedFile.store(nullptr);
    if (result == 0) return {};
    return {result, cause_};
  }

  std::string Discard() override {
    if (handle_ == INVALID_HANDLE_VALUE) return {};
    CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    return Remove() ? std::string() : ShownPathOf(tempPath_);
  }

 private:
  // The old file's attributes (archive, hidden, system), or those of a new
  // file; either way the new file's own "hidden" goes.
  int TakeOverAttributes(HANDLE handle) const {
    FILE_BASIC_INFO basic{};  // zero times stay as they are
    basic.FileAttributes = attributes_;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic,
                                    sizeof basic)) {
      return LastError();
    }
    return 0;
  }

  // One try at putting the new file in the target's place: by its handle
  // where the host can, which replaces a target that others read with
  // delete sharing; else by a replacing move of the closed file, which
  // waits until nobody holds the target.
  DWORD TryMove() {
    if (!byNameOnly_) {
      const DWORD code = RenameByHandle(handle_, targetPath_);
      if (code == ERROR_SUCCESS) {
        // The new name reaches the disk with the file, as the move's
        // write-through has it.
        FlushFileBuffers(handle_);
        return code;
      }
      if (!IsUnsupported(code)) return code;
      byNameOnly_ = true;
      if (!CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
        return GetLastError();
      }
    }
    return MoveFileExW(tempPath_.c_str(), targetPath_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : GetLastError();
  }

  // Retried while another program holds the route file open in a way that
  // forbids its replacement, as an editor or a mail processor may.
  int MoveIntoPlace() {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      const DWORD code = TryMove();
      if (code == ERROR_SUCCESS) return 0;
      if (!IsInUse(code, targetPath_)) return ErrorNumberOfWindowsError(code);
      if (GetTickCount64() - start >= kInUseWaitMs) {
        cause_ = kInUseCause;
        return kFileAccess;
      }
      Sleep(kInUseRetryMs);
    }
  }

  // True when the new file is gone.
  bool Remove() {
    uncommittedFile.store(nullptr);
    return DeleteFileW(tempPath_.c_str()) ||
           GetLastError() == ERROR_FILE_NOT_FOUND;
  }

  HANDLE handle_;
  const std::wstring tempPath_;
  const std::wstring targetPath_;
  const DWORD attributes_;
  // Set once the host has refused the replacement by handle.
  bool byNameOnly_ = false;
  std::string_view cause_;
};

std::wstring NameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    return path.size() >= 2 && path[1] == L':' ? path.substr(2) : path;
  }
  return path.substr(slash + 1);
}

std::uint64_t NextSalt() {
  static std::uint64_t counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  std::uint64_t x = static_cast<std::uint64_t>(now.QuadPart) ^
                    (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
                    (++counter * 0x9E3779B97F4A7C15ull);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

// A name for the new file that no listing of 8.3 names shows and that is
// unlikely to be taken; the short form when the target's name is long.
std::wstring TempName(const std::wstring& targetName, bool shortForm) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint64_t salt = NextSalt();
  std::wstring suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += kDigits[salt % 36];
    salt /= 36;
  }
  if (shortForm) return L".netsift-" + suffix;
  return L"." + targetName + L".netsift-" + suffix;
}

// Creates the hidden new file beside `target`. Returns the handle or
// INVALID_HANDLE_VALUE with the last error set.
HANDLE CreateTempFile(const std::wstring& target, std::wstring* tempPath) {
  const std::wstring directory = DirectoryOf(target);
  const std::wstring name = NameOf(target);
  bool shortForm = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = directory + TempName(name, shortForm);
    const HANDLE handle =
        CreateFileW(tempPath->c_str(), GENERIC_WRITE | DELETE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD code = GetLastError();
    if ((code == ERROR_FILENAME_EXCED_RANGE || code == ERROR_INVALID_NAME) &&
        !shortForm) {
      shortForm = true;
      continue;
    }
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// The directory part of a wide path, with its separator: "" for a bare name.
std::wstring DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) {
    // "C:name" lies in the drive's current directory.
    if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
    return {};
  }
  return path.substr(0, slash + 1);
}

// The attributes that the new file keeps from the old one.
DWORD InheritedAttributes(DWORD old) {
  const DWORD kept =
      old & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

DWORD NewReplacingOutputFile(const std::wstring& target, DWORD attributes,
                             std::unique_ptr<OutputFile>* file) {
  std::wstring tempPath;
  const HANDLE temp = CreateTempFile(target, &tempPath);
  if (temp == INVALID_HANDLE_VALUE) return GetLastError();
  *file = std::make_unique<ReplacingOutputFile>(temp, std::move(tempPath),
                                                target, attributes);
  return ERROR_SUCCESS;
}

std::unique_ptr<OutputFile> NewDirectOutputFile(HANDLE handle,
                                                bool emptyFirst) {
  return std::make_unique<DirectOutputFile>(handle, emptyFirst);
}

namespace {

// The route file as the open found it, around the file that is written.
class OldFileOutputFile final : public OutputFile {
 public:
  OldFileOutputFile(std::unique_ptr<OutputFile> inner, HANDLE oldHandle,
                    bool oldReadable, OldRouteFile old, std::wstring target)
      : inner_(std::move(inner)),
        oldHandle_(oldHandle),
        oldReadable_(oldReadable),
        old_(old),
        target_(std::move(target)) {}
  ~OldFileOutputFile() override {
    if (oldHandle_ != INVALID_HANDLE_VALUE) CloseHandle(oldHandle_);
    if (saved_ != INVALID_HANDLE_VALUE) CloseHandle(saved_);
  }

  HostResult Write(const char* data, std::size_t size) override {
    if (const int saved = SaveBeforeFirstWriteInPlace(); saved != 0) {
      return saved;
    }
    return inner_->Write(data, size);
  }

  HostResult Commit() override {
    if (!NameUnchanged()) {
      inner_->Discard();
      return {kIoError, "the route file changed during the run"};
    }
    // The host cannot move a file over one that is still open.
    if (oldHandle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(std::exchange(oldHandle_, INVALID_HANDLE_VALUE));
    }
    return inner_->Commit();
  }

  std::string Discard() override { return inner_->Discard(); }

  OldRouteFile Old() const override { return old_; }

  bool WritesInPlace() const override { return inner_->WritesInPlace(); }

  HostResult ReadOld(std::uint64_t offset, char* buffer, std::size_t capacity,
                     std::size_t* count) override {
    *count = 0;
    if (old_ != OldRouteFile::kRegularFile) return 0;
    if (!oldReadable_) return kFileAccess;
    if (saved_ != INVALID_HANDLE_VALUE) {
      return ReadAt(saved_, offset, buffer, capacity, count);
    }
    if (oldHandle_ == INVALID_HANDLE_VALUE) return kBadFileNumber;
    readBegun_ = true;
    return ReadAt(oldHandle_, offset, buffer, capacity, count);
  }

 private:
  static int ReadAt(HANDLE handle, std::uint64_t offset, char* buffer,
                    std::size_t capacity, std::size_t* count) {
    *count = 0;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk =
        capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!ReadFile(handle, buffer, chunk, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      return LastError();
    }
    *count = got;
    return 0;
  }

  // A route file written in place is emptied by the first write, while the
  // lines after the marked block are still to be copied from it: once its
  // old content has been read, it is copied first to a temporary file that
  // goes when it is closed, and read from there.
  int SaveBeforeFirstWriteInPlace() {
    if (!readBegun_ || saved_ != INVALID_HANDLE_VALUE ||
        !inner_->WritesInPlace()) {
      return 0;
    }
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return LastError();
    if (GetTempFileNameW(folder, L"nst", 0, name) == 0) return LastError();
    const HANDLE saved = CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (saved == INVALID_HANDLE_VALUE) {
      const int error = LastError();
      DeleteFileW(name);
      return error;
    }
    std::vector<char> piece(1 << 16);
    for (std::uint64_t at = 0;;) {
      std::size_t n = 0;
      if (const int r = ReadAt(oldHandle_, at, piece.data(), piece.size(), &n);
          r != 0) {
        CloseHandle(saved);
        return r;
      }
      if (n == 0) break;
      if (const int r = WriteAll(saved, piece.data(), n); r != 0) {
        CloseHandle(saved);
        return r;
      }
      at += n;
    }
    saved_ = saved;
    return 0;
  }

  // Whether the name leads to the old file still (or to nothing, when the
  // route file was new). A device is not replaced, so it is not checked.
  bool NameUnchanged() const {
    if (old_ == OldRouteFile::kOther) return true;
    const HANDLE now =
        CreateFileW(target_.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (now == INVALID_HANDLE_VALUE) return old_ == OldRouteFile::kNone;
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    const bool same = old_ == OldRouteFile::kRegularFile &&
                      GetFileInformationByHandle(now, &a) &&
                      GetFileInformationByHandle(oldHandle_, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                      a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(now);
    return same;
  }

  const std::unique_ptr<OutputFile> inner_;
  HANDLE oldHandle_;
  HANDLE saved_ = INVALID_HANDLE_VALUE;  // the old content, once emptied
  bool readBegun_ = false;
  const bool oldReadable_;
  const OldRouteFile old_;
  const std::wstring target_;
};

}  // namespace

std::unique_ptr<OutputFile> WithOldFile(std::unique_ptr<OutputFile> inner,
                                        HANDLE oldHandle, bool oldReadable,
                                        OldRouteFile old, std::wstring target) {
  return std::make_unique<OldFileOutputFile>(
      std::move(inner), oldHandle, oldReadable, old, std::move(target));
}

void RemoveUncommittedFile() {
  const wchar_t* path = uncommittedFile.exchange(nullptr);
  if (path != nullptr) DeleteFileW(path);
}

}  // namespace netsift
