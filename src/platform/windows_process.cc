// The Windows process: UTF-8 console output, and an interrupt that removes
// the route file's new file before the process ends.
#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "platform/process.h"
#include "platform/windows_file_system.h"

namespace netsift {

namespace {

UINT previousOutputCodePage = 0;

void RestoreOutputCodePage() {
  if (previousOutputCodePage != 0) SetConsoleOutputCP(previousOutputCodePage);
}

// Runs on a thread of its own. Ctrl+C, Ctrl+Break, a closed console window,
// a logoff or a shutdown end the run as an interrupt does on POSIX: the
// route file stays as it was.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RemoveUncommittedFile();
      RestoreOutputCodePage();
      ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
      return FALSE;
  }
}

}  // namespace

bool PrepareProcess() {
  // The console shows the UTF-8 bytes that the program writes; the old code
  // page comes back at the end, so the shell's own output stays readable.
  previousOutputCodePage = GetConsoleOutputCP();
  if (previousOutputCodePage != 0 && previousOutputCodePage != CP_UTF8 &&
      SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreOutputCodePage);
  } else {
    previousOutputCodePage = 0;
  }
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  // No dialog box for a failed disk access: the error number reports it.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return true;
}

bool StartQuietThread(std::function<void()> fn, std::thread* thread) {
  // The console's interrupts come on a thread of their own anyway.
  try {
    *thread = std::thread(std::move(fn));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace netsift
