// The route file's output files on Windows, for the Windows file system.
#ifndef NETSIFT_PLATFORM_WINDOWS_OUTPUT_FILE_H_
#define NETSIFT_PLATFORM_WINDOWS_OUTPUT_FILE_H_

#include <windows.h>

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace netsift {

// Creates the hidden new file beside `target` that replaces it at Commit and
// then has `attributes`. Returns ERROR_SUCCESS, or the Windows error code
// when the new file cannot be made (ERROR_ACCESS_DENIED for a directory
// that takes no new file).
DWORD NewReplacingOutputFile(const std::wstring& target, DWORD attributes,
                             std::unique_ptr<OutputFile>* file);

// Writes to `handle` directly and closes it; takes the handle over. With
// `emptyFirst` the file is emptied at the first write or at the commit,
// whichever comes first, so that a run that writes nothing leaves it.
std::unique_ptr<OutputFile> NewDirectOutputFile(HANDLE handle, bool emptyFirst);

// Gives `inner` the old route file: `oldHandle` (taken over; readable or
// not, INVALID_HANDLE_VALUE when the target was new) is the file that the
// open found under `target`, read for a marked block, and the commit checks
// that the name still leads to it.
std::unique_ptr<OutputFile> WithOldFile(std::unique_ptr<OutputFile> inner,
                                        HANDLE oldHandle, bool oldReadable,
                                        OldRouteFile old, std::wstring target);

// The attributes that a replacing file keeps from the file it replaces.
DWORD InheritedAttributes(DWORD old);

// The directory part of a path, with its separator: "" for a bare name,
// "C:" for a name such as "C:name".
std::wstring DirectoryOf(const std::wstring& path);

}  // namespace netsift

#endif  // NETSIFT_PLATFORM_WINDOWS_OUTPUT_FILE_H_
