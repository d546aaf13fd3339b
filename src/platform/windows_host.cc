// The Windows host's names, error codes and console streams.
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error_number.h"
#include "platform/windows_file_system.h"

namespace netsift {

namespace {

// Paths from this length on get the "\\?\" prefix; the API's own limit of
// 260 characters includes the drive, the name and the NUL, and a directory
// must leave room for an 8.3 name.
constexpr std::size_t kLongPathFrom = 240;

// Code page 437 is the DOS code page of the configurations and nodelists.
constexpr UINT kDosCodePage = 437;

std::wstring WideOfBytes(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  UINT codePage = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length =
      MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  if (length == 0) {
    codePage = kDosCodePage;
    flags = 0;
    length =
        MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
  return wide;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Standard output or standard error as a Windows handle.
class WindowsConsoleSink final : public ConsoleSink {
 public:
  explicit WindowsConsoleSink(DWORD which) : which_(which) {}

  // The handle is looked up at each write, so that a stream closed at the
  // start (no handle) simply drops the text. Write errors drop the bytes at
  // hand.
  void Write(const char* data, std::size_t size) override {
    const HANDLE handle = GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (size > 0) {
      const DWORD chunk = size > kChunkSize ? static_cast<DWORD>(kChunkSize)
                                            : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) {
        return;
      }
      data += written;
      size -= written;
    }
  }
  void Flush() override {}

 private:
  // Large writes go out in pieces of this size: an older Windows console
  // refuses a single write of more than about 64 KB.
  static constexpr std::size_t kChunkSize = 8192;

  const DWORD which_;
};

}  // namespace

std::wstring WidePathOf(std::string_view hostPath) {
  std::wstring wide = WideOfBytes(hostPath);
  if (wide.size() < kLongPathFrom || StartsWith(wide, L"\\\\?\\")) return wide;
  // The prefixed form takes neither "/" nor "." and "..": the full path
  // resolves them first.
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length =
      GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string Utf8Of(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr,
                                         0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length,
                      nullptr, nullptr);
  return text;
}

int ErrorNumberOfWindowsError(unsigned long code) {
  switch (code) {
    case ERROR_SUCCESS:
      return kNoError;
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyFiles;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return kIoError;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kBadFileName;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    default:
      // Access denied, a sharing or lock violation, a write-protected disk
      // and anything else.
      return kFileAccess;
  }
}

std::unique_ptr<ConsoleSink> NewWindowsConsoleSink(bool diagnostics) {
  return std::make_unique<WindowsConsoleSink>(diagnostics ? STD_ERROR_HANDLE
                                                          : STD_OUTPUT_HANDLE);
}

}  // namespace netsift
