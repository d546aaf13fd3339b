/*
 * Starts one child process, waits for it to end and turns its end into an int, with one
 * implementation for Windows and one for POSIX. On Windows the arguments are quoted into a single
 * command line, and the parent opens the output files as inheritable handles before it creates the
 * child. On POSIX the arguments stay separate, and the forked child changes directory and sets up
 * its own descriptors before it executes the program.
 */
#include "process_runner.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

namespace netsift {

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text) {
  // An empty text returns early because MultiByteToWideChar fails on a length of zero.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

// One argument quoted so that CommandLineToArgvW gives it back as it is:
// backslashes are literal except before a quote.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a quote becomes 2n + 1, the last one escaping the quote: a\"b
    // is written as a\\\"b.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so trailing backslashes are doubled to keep them from escaping it.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

HANDLE OpenInheritable(const std::string& path) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int RunChild(const ChildRun& run) {
  std::wstring commandLine = Quoted(Wide(run.program));
  for (const std::string& arg : run.args)
    commandLine += L" " + Quoted(Wide(arg));
  const HANDLE out = OpenInheritable(run.stdoutPath);
  const HANDLE err = OpenInheritable(run.stderrPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring workDir = Wide(run.workDir);
  const BOOL started = CreateProcessW(
      nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
      workDir.empty() ? nullptr : workDir.c_str(), &startup, &process);
  // The child has inherited its own handles by now; the parent's are closed whether or not the
  // start succeeded.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

#else

int RunChild(const ChildRun& run) {
  std::vector<std::string> copies;
  copies.push_back(run.program);
  copies.insert(copies.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  // The pointers are taken only once copies is complete, since a later push_back could move the
  // strings.
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // This comes before the opens and execv, so relative paths there resolve against workDir. A
    // setup failure in the child reaches the caller as exit status 127.
    if (!run.workDir.empty() && chdir(run.workDir.c_str()) != 0) _exit(127);
    const std::string* paths[] = {&run.stdoutPath, &run.stderrPath};
    for (int fd = 1; fd <= 2; ++fd) {
      const std::string& path = *paths[fd - 1];
      if (path.empty()) {
        close(fd);
        continue;
      }
      const int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (opened < 0 || dup2(opened, fd) < 0) _exit(127);
      close(opened);
    }
    execv(copies[0].c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    // A signal handled in the parent can interrupt the wait, which is then repeated.
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

#endif

}  // namespace netsift
