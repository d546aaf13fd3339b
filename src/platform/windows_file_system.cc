// The Windows host's files and directory listings through the wide-
// character API.
#include "platform/windows_file_system.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "platform/windows_output_file.h"

namespace netsift {

namespace {

// Others may read, write, rename and delete a file while the run holds it.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int LastError() { return ErrorNumberOfWindowsError(GetLastError()); }

// A name the kernel would cut at a NUL byte is not a name.
bool IsUsablePath(const std::string& path) {
  return !path.empty() && path.find('\0') == std::string::npos;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  identity.known = true;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                   info.nFileIndexLow;
  return identity;
}

// The size and last write time of an open file, to tell whether another
// program wrote it while it was read.
struct Version {
  bool known = false;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

Version VersionOf(const BY_HANDLE_FILE_INFORMATION& info) {
  Version v;
  v.known = true;
  v.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
           info.nFileSizeLow;
  v.written =
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime;
  return v;
}

class WindowsInputFile final : public InputFile {
 public:
  WindowsInputFile(HANDLE handle, FileIdentity identity, Version version)
      : handle_(handle), identity_(identity), version_(version) {}
  ~WindowsInputFile() override { CloseHandle(handle_); }

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    const DWORD chunk =
        capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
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

  std::uint64_t KnownSize() const override {
    return version_.known ? version_.size : 0;
  }

  HostResult CheckUnchanged() override {
    if (!version_.known) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) return 0;
    return VersionOf(info) == version_ ? 0 : kIoError;
  }

 private:
  const HANDLE handle_;
  const FileIdentity identity_;
  const Version version_;
};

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
  const DWORD code = NewReplacingOutputFile(
      real, InheritedAttributes(info.dwFileAttributes), file);
  if (code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT) {
    // The directory takes no new file, but the file itself is writable: it
    // is emptied and written in place.
    *file = NewDirectOutputFile(target, /*emptyFirst=*/true);
    return 0;
  }
  CloseHandle(target);
  return ErrorNumberOfWindowsError(code);
}

int OpenNewFile(const std::wstring& wide, std::unique_ptr<OutputFile>* file) {
  const wchar_t last = wide.back();
  if (last == L'\\' || last == L'/') return kFileAccess;
  return ErrorNumberOfWindowsError(
      NewReplacingOutputFile(wide, FILE_ATTRIBUTE_ARCHIVE, file));
}

// A file time (100 ns steps since 1601) as nanoseconds since 1970.
std::int64_t NanosecondsOf(const FILETIME& time) {
  constexpr std::int64_t kStepsFrom1601To1970 = 116444736000000000;
  const std::int64_t steps = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
      time.dwLowDateTime);
  return (steps - kStepsFrom1601To1970) * 100;
}

// Whether an entry is a regular file or a directory, and its time, after
// following a symbolic link; a dangling link is neither.
void ClassifyLink(const std::wstring& path, DirectoryEntry* entry) {
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info)) {
    entry->isDirectory =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry->isRegularFile = !entry->isDirectory;
    entry->modified = NanosecondsOf(info.ftLastWriteTime);
  }
  CloseHandle(handle);
}

class WindowsFileSystem final : public FileSystem {
 public:
  HostResult OpenForReading(const std::string& hostPath,
                            std::unique_ptr<InputFile>* file) override {
    if (!IsUsablePath(hostPath)) return kBadFileName;
    const std::wstring wide = WidePathOf(hostPath);
    const HANDLE handle = CreateFileW(
        wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenFailure(wide);
    FileIdentity identity;
    Version version;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handle, &info)) {
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return kFileAccess;
      }
      identity = IdentityOf(info);
      version = VersionOf(info);
    }
    *file = std::make_unique<WindowsInputFile>(handle, identity, version);
    return 0;
  }

  HostResult OpenForWriting(const std::string& hostPath,
                            const RouteFileUse& use,
                            std::unique_ptr<OutputFile>* file) override {
    if (!IsUsablePath(hostPath)) return kBadFileName;
    const std::wstring wide = WidePathOf(hostPath);
    // Opening the route file for writing checks the right to write it (a
    // read-only file is refused) before anything is made; the same open
    // reads the old content where the file may be read.
    bool readable = true;
    HANDLE target =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE &&
        GetLastError() == ERROR_ACCESS_DENIED) {
      readable = false;
      target = CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (target == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return OpenNew(wide, file);
      if (code == ERROR_SHARING_VIOLATION) {
        // Its marked block cannot be read while another program holds it.
        if (use.readsOld) return {kFileAccess, "in use by another program"};
        return OpenHeldFile(wide, file);
      }
      return OpenFailure(wide);
    }
    if (GetFileType(target) != FILE_TYPE_DISK) {
      if (use.readsOld) {
        CloseHandle(target);
        return {
            kFileAccess,
            "route file is not a regular file; no marked block can be read"};
      }
      // A device such as NUL cannot be replaced; it is written as it is. A
      // check run lets it go at once.
      if (use.checkOnly) {
        CloseHandle(target);
        target = INVALID_HANDLE_VALUE;
      }
      *file =
          WithOldFile(NewDirectOutputFile(target, /*emptyFirst=*/false),
                      INVALID_HANDLE_VALUE, false, OldRouteFile::kOther, wide);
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
    for (const FileIdentity& identity : use.protectedFiles) {
      if (identity.known && IdentityOf(info) == identity) {
        CloseHandle(target);
        return kFileAlreadyOpen;
      }
    }
    HANDLE old = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), target, GetCurrentProcess(), &old,
                         0, FALSE, DUPLICATE_SAME_ACCESS)) {
      const int error = LastError();
      CloseHandle(target);
      return error;
    }
    std::unique_ptr<OutputFile> inner;
    const int opened = OpenExistingFile(target, wide, info, &inner);
    if (opened != 0) {
      CloseHandle(old);
      return opened;
    }
    *file = WithOldFile(std::move(inner), old, readable,
                        OldRouteFile::kRegularFile, wide);
    return 0;
  }

  std::string ShownPath(const std::string& hostPath) const override {
    std::string shown = hostPath;
    for (char& c : shown) {
      if (c == '/') c = '\\';
    }
    return shown;
  }

  bool Exists(const std::string& hostPath) override {
    if (!IsUsablePath(hostPath)) return false;
    return GetFileAttributesW(WidePathOf(hostPath).c_str()) !=
           INVALID_FILE_ATTRIBUTES;
  }

  bool IsRegularFile(const std::string& hostPath) override {
    if (!IsUsablePath(hostPath)) return false;
    // Opened without any access right, only to ask what it is.
    const HANDLE handle =
        CreateFileW(WidePathOf(hostPath).c_str(), 0, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool regular = GetFileType(handle) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info;
    if (regular && GetFileInformationByHandle(handle, &info)) {
      regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    CloseHandle(handle);
    return regular;
  }

  HostResult ListDirectory(const std::string& hostDir,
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
        entry.modified = NanosecondsOf(found.ftLastWriteTime);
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
    return ErrorNumberOfWindowsError(
        NewReplacingOutputFile(wide, InheritedAttributes(attributes), file));
  }

  // A route file that does not exist yet; the commit checks that the name
  // is still free.
  static int OpenNew(const std::wstring& wide,
                     std::unique_ptr<OutputFile>* file) {
    std::unique_ptr<OutputFile> inner;
    const int opened = OpenNewFile(wide, &inner);
    if (opened != 0) return opened;
    *file = WithOldFile(std::move(inner), INVALID_HANDLE_VALUE, false,
                        OldRouteFile::kNone, wide);
    return 0;
  }
};

}  // namespace

std::unique_ptr<FileSystem> NewWindowsFileSystem() {
  return std::make_unique<WindowsFileSystem>();
}

}  // namespace netsift
