#include "platform/windows_file_system.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/error_number.h"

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

// A name the kernel would cut at a NUL byte is not a name.
bool IsUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
      info.nFileIndexLow;
  return identity;
}

// Writes every byte or returns the error number.
int WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30)
                                          : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) return LastError();
    if (written == 0) return kDiskFull;
    data += written;
    size -= written;
  }
  return 0;
}

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE handle, FileIdentity identity)
      : handle_(handle), identity_(identity) {}
  ~WindowsInputFile() override { CloseHandle(handle_); }

  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = 0;
    const DWORD chunk = capacity > (1u << 30) ? (1u << 30)
                                              : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (!ReadFile(handle_, buffer, chunk, &got, nullptr)) {
      // A pipe whose writer has gone is at its end.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      return LastError();
    }
    *count = got;
    return 0;
  }

  FileIdentity Identity() const override { return identity_; }

 private:
  const HANDLE handle_;
  const FileIdentity identity_;
};

// Written straight into the target: a device such as NUL, or a file in a
// directory that does not let a new file be made beside it.
class DirectOutputFile final : public OutputFile {
 public:
  explicit DirectOutputFile(HANDLE handle) : handle_(handle) {}
  ~DirectOutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  int Write(const char* data, std::size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kBadFileNumber;
    return WriteAll(handle_, data, size);
  }

  int Commit() override {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return CloseHandle(handle) ? 0 : LastError();
  }

 private:
  HANDLE handle_;
};

// True while another program holds the file in a way that forbids its
// replacement.
bool InUseByAnotherProgram(const std::wstring& path) {
  const HANDLE handle = CreateFileW(path.c_str(), DELETE, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  CloseHandle(handle);
  return false;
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

  int Write(const char* data, std::size_t size) override {
    if (handle_ == INVALID_HANDLE_VALUE) return kBadFileNumber;
    return WriteAll(handle_, data, size);
  }

  int Commit() override {
    if (handle_ == INVALID_HANDLE_VALUE) return 0;
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    int result = FlushFileBuffers(handle) ? 0 : LastError();
    if (result == 0) result = TakeOverAttributes(handle);
    const int closed = CloseHandle(handle) ? 0 : LastError();
    if (result == 0) result = closed;
    if (result == 0) result = MoveIntoPlace();
    if (result != 0) Remove();
    uncommittedFile.store(nullptr);
    return result;
  }

  std::string_view FailureCause() const override { return cause_; }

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

  // The move is retried while another program holds the route file open
  // without letting it be replaced, as an editor or a mail processor may.
  int MoveIntoPlace() {
    const ULONGLONG start = GetTickCount64();
    for (;;) {
      if (MoveFileExW(tempPath_.c_str(), targetPath_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
      }
      const DWORD code = GetLastError();
      const bool inUse = code == ERROR_SHARING_VIOLATION ||
                         code == ERROR_LOCK_VIOLATION ||
                         (code == ERROR_ACCESS_DENIED &&
                          InUseByAnotherProgram(targetPath_));
      if (!inUse) return ErrorNumberOfWindowsError(code);
      if (GetTickCount64() - start >= kInUseWaitMs) {
        cause_ = kInUseCause;
        return kFileAccess;
      }
      Sleep(kInUseRetryMs);
    }
  }

  void Remove() {
    uncommittedFile.store(nullptr);
    DeleteFileW(tempPath_.c_str());
  }

  HANDLE handle_;
  const std::wstring tempPath_;
  const std::wstring targetPath_;
  const DWORD attributes_;
  std::string_view cause_;
};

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
  static constexpr wchar_t kDigits[] =
      L"0123456789abcdefghijklmnopqrstuvwxyz";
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
    const HANDLE handle = CreateFileW(
        tempPath->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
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

// The attributes that the new file keeps from the old one.
DWORD InheritedAttributes(DWORD old) {
  const DWORD kept = old & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  return kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept;
}

// The name that is finally written, after following a symbolic link.
std::wstring FinalPathOf(HANDLE handle, const std::wstring& asGiven) {
  const DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, 0);
  if (needed == 0) return asGiven;
  std::wstring path(needed, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, path.data(), needed, 0);
  if (length == 0 || length >= needed) return asGiven;
  path.resize(length);
  return path;
}

int OpenExistingFile(HANDLE target, const std::wstring& wide,
                     const BY_HANDLE_FILE_INFORMATION& info,
                     std::unique_ptr<OutputFile>* file) {
  const std::wstring real =
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
          ? FinalPathOf(target, wide)
          : wide;
  std::wstring tempPath;
  const HANDLE temp = CreateTempFile(real, &tempPath);
  if (temp == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) {
      // The directory takes no new file, but the file itself is writable:
      // it is emptied and written in place.
      if (!SetEndOfFile(target)) {
        const int error = LastError();
        CloseHandle(target);
        return error;
      }
      *file = std::make_unique<DirectOutputFile>(target);
      return 0;
    }
    CloseHandle(target);
    return ErrorNumberOfWindowsError(code);
  }
  CloseHandle(target);
  *file = std::make_unique<ReplacingOutputFile>(
      temp, std::move(tempPath), real,
      InheritedAttributes(info.dwFileAttributes));
  return 0;
}

int OpenNewFile(const std::wstring& wide, std::unique_ptr<OutputFile>* file) {
  const wchar_t last = wide.back();
  if (last == L'\\' || last == L'/') return kFileAccess;
  std::wstring tempPath;
  const HANDLE temp = CreateTempFile(wide, &tempPath);
  if (temp == INVALID_HANDLE_VALUE) return LastError();
  *file = std::make_unique<ReplacingOutputFile>(
      temp, std::move(tempPath), wide, FILE_ATTRIBUTE_ARCHIVE);
  return 0;
}

// Whether an entry is a regular file or a directory, after following a
// symbolic link; a dangling link is neither.
void ClassifyLink(const std::wstring& path, DirectoryEntry* entry) {
  const HANDLE handle = CreateFileW(path.c_str(), 0, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    entry->isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry->isRegularFile = !entry->isDirectory;
  }
  CloseHandle(handle);
}

class WindowsFileSystem final : public FileSystem {
 public:
  int OpenForReading(const std::string& hostPath,
                     std::unique_ptr<InputFile>* file) override {
    if (!IsUsablePath(hostPath)) return kBadFileName;
    const std::wstring wide = WidePathOf(hostPath);
    const HANDLE handle = CreateFileW(
        wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenFailure(wide);
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handle, &info)) {
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return kFileAccess;
      }
      identity = IdentityOf(info);
    }
    *file = std::make_unique<WindowsInputFile>(handle, identity);
    return 0;
  }

  int OpenForWriting(const std::string& hostPath, const FileIdentity& openInput,
                     std::unique_ptr<OutputFile>* file) override {
    if (!IsUsablePath(hostPath)) return kBadFileName;
    const std::wstring wide = WidePathOf(hostPath);
    // Opening the route file for writing checks the right to write it (a
    // read-only file is refused) before anything is made.
    const HANDLE target =
        CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return OpenNewFile(wide, file);
      if (code == ERROR_SHARING_VIOLATION) return OpenHeldFile(wide, file);
      return OpenFailure(wide);
    }
    if (GetFileType(target) != FILE_TYPE_DISK) {
      // A device such as NUL cannot be replaced; it is written as it is.
      *file = std::make_unique<DirectOutputFile>(target);
      return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(target, &info)) {
      const int error = LastError();
      CloseHandle(target);
      return error;
    }
    // A read-only file is refused as on DOS, also where the host would let
    // an administrator write it.
    if ((info.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      CloseHandle(target);
      return kFileAccess;
    }
    if (openInput.known && IdentityOf(info) == openInput) {
      CloseHandle(target);
      return kFileAlreadyOpen;
    }
    return OpenExistingFile(target, wide, info, file);
  }

  bool Exists(const std::string& hostPath) override {
    if (!IsUsablePath(hostPath)) return false;
    return GetFileAttributesW(WidePathOf(hostPath).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }

  int ListDirectory(const std::string& hostDir,
                    std::vector<DirectoryEntry>* entries) override {
    entries->clear();
    if (!IsUsablePath(hostDir)) return kBadFileName;
    std::wstring directory = WidePathOf(hostDir);
    if (directory.back() != L'\\' && directory.back() != L'/' &&
        directory.back() != L':') {
      directory += L'\\';
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileExW(
        (directory + L"*").c_str(), FindExInfoBasic, &found,
        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return 0;  // nothing at all listed
      if (code == ERROR_DIRECTORY) return kPathNotFound;
      return ErrorNumberOfWindowsError(code);
    }
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      DirectoryEntry entry;
      entry.name = Utf8Of(name);
      const DWORD attributes = found.dwFileAttributes;
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ClassifyLink(directory + std::wstring(name), &entry);
      } else {
        entry.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isRegularFile =
            !entry.isDirectory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
      }
      entries->push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
      entries->clear();
      return ErrorNumberOfWindowsError(code);
    }
    return 0;
  }

 private:
  // A failed open. A name that ends in a file ("file.txt\x") is a missing
  // path, as on DOS, whichever code the host chose.
  static int OpenFailure(const std::wstring& wide) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_DIRECTORY) {
      const std::wstring directory = DirectoryOf(wide);
      if (!directory.empty()) {
        const DWORD attributes = GetFileAttributesW(directory.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          return kPathNotFound;
        }
      }
    }
    return ErrorNumberOfWindowsError(code);
  }

  // Another program holds the route file without sharing it for writing.
  // Its attributes still tell a read-only file; the commit then waits for
  // the other program.
  static int OpenHeldFile(const std::wstring& wide,
                          std::unique_ptr<OutputFile>* file) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) !=
        0) {
      return kFileAccess;
    }
    std::wstring tempPath;
    const HANDLE temp = CreateTempFile(wide, &tempPath);
    if (temp == INVALID_HANDLE_VALUE) return LastError();
    *file = std::make_unique<ReplacingOutputFile>(
        temp, std::move(tempPath), wide, InheritedAttributes(attributes));
    return 0;
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewWindowsFileSystem() {
  return std::make_unique<WindowsFileSystem>();
}

void RemoveUncommittedFile() {
  const wchar_t* path = uncommittedFile.exchange(nullptr);
  if (path != nullptr) DeleteFileW(path);
}

}  // namespace netsift
