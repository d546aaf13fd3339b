// Fault tests on the built program: one table of cases, each run in a fresh
// temporary directory. Every case states the exit status, what
// standard error must say (the "Error N" line, or the exact text),
// and the bytes of the route file afterwards (a failed run leaves the
// old route file as it was, and no new file beside it).
//
// The directory of every case:
//   cfg.nsc            the configuration (unless a case names another)
//   nl/NODELIST.045    the nodelist
//   routes/route.cfg   the route file, "old routes" CR LF before the run

// On Windows the program runs through the portable process runner; a case
// with no Windows meaning (another user, POSIX signals, /dev/full, links in
// sticky folders, bind mounts, chattr, access lists) is skipped there with
// its reason, and so is one that the runner cannot stage yet (a pipe as
// standard output).

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.h"
#include "testing.h"

namespace {

namespace fs = std::filesystem;
#ifndef _WIN32
using netsift::DropPrivileges;
#endif
using netsift::kNobody;
using netsift::NamesIn;
using netsift::ReadFile;
using netsift::TempDir;

constexpr char kOldRoutes[] = "old routes\r\n";
constexpr char kHead[] =
    "nodelist,nl,NODELIST.045\r\noutput,routes\\route.cfg\r\n";

// The signals of the interrupted runs. Windows has no such signals: there
// the numbers only name the cases, which are skipped.
#ifndef _WIN32
constexpr int kSigHup = SIGHUP, kSigInt = SIGINT, kSigQuit = SIGQUIT,
              kSigKill = SIGKILL, kSigTerm = SIGTERM;
#else
constexpr int kSigHup = 1, kSigInt = 2, kSigQuit = 3, kSigKill = 9,
              kSigTerm = 15;
#endif

// Sets a path's permission bits (on Windows only the write bits count: the
// read-only attribute).
void SetMode(const std::string& path, int mode) {
  std::error_code error;
  fs::permissions(path, static_cast<fs::perms>(mode), error);
}

// The text with control bytes shown, for messages.
std::string Show(const std::string& text, std::size_t limit = 400) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  if (text.size() > limit)
    shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

// A fresh directory with the case's layout, removed at the end.
class Sandbox {
 public:
  Sandbox() {
    // Reachable for an unprivileged runner.
    SetMode(root(), 0755);
    MakeDirectory("nl");
    MakeDirectory("routes");
    Write("routes/route.cfg", kOldRoutes);
  }
  ~Sandbox() {
    for (const auto& undo : cleanups_) undo();
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }

  void MakeDirectory(const std::string& name, int mode = 0755) const {
    std::error_code error;
    fs::create_directory(*this / name, error);
    SetMode(name, mode);
  }
  void Write(const std::string& name, const std::string& content,
             int mode = 0644) const {
    netsift::WriteFile(*this / name, content);
    SetMode(name, mode);
  }
  void SetMode(const std::string& name, int mode) const {
    ::SetMode(*this / name, mode);
  }
  void Remove(const std::string& name) const {
    std::error_code error;
    fs::remove(*this / name, error);
  }
  std::string Read(const std::string& name) const {
    return ReadFile(*this / name);
  }
  bool Exists(const std::string& name) const {
    return netsift::Exists(*this / name);
  }
  std::vector<std::string> Entries(const std::string& name) const {
    return NamesIn(*this / name);
  }

  // The nodelist of the case; kept to check it is unharmed afterwards.
  void WriteNodelist(const std::string& content) {
    nodelist_ = content;
    Write("nl/NODELIST.045", content);
  }
  const std::string& nodelist() const { return nodelist_; }
  void WriteConfig(const std::string& content) const {
    Write("cfg.nsc", content);
  }
  // The nodelist was written on purpose during the run.
  void ChangeNodelist(const std::string& appended) {
    nodelist_ += appended;
    std::ofstream out(*this / "nl/NODELIST.045",
                      std::ios::binary | std::ios::app);
    out << appended;
  }

  // The nodelist's first bytes overwritten in place, on purpose during the
  // run: the size stays.
  void RewriteNodelistStart(const std::string& start) {
    nodelist_.replace(0, start.size(), start);
    std::fstream out(*this / "nl/NODELIST.045",
                     std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(0);
    out << start;
  }

  // A case whose setup cannot be made here skips with the reason.
  void Skip(std::string reason) { skip_ = std::move(reason); }
  const std::string& skip() const { return skip_; }
  // Runs before the directory is removed, also after a failure.
  void AtEnd(std::function<void()> undo) {
    cleanups_.push_back(std::move(undo));
  }
  // An object of the case's own that lives as long as the directory (a
  // helper that acts during the run).
  void SetShared(std::shared_ptr<void> object) { shared_ = std::move(object); }
  template <typename T>
  T* Shared() const {
    return static_cast<T*>(shared_.get());
  }

 private:
  // Declared first: removed last, after the cleanups.
  TempDir dir_{"fault"};
  std::string nodelist_;
  std::string skip_;
  std::vector<std::function<void()>> cleanups_;
  std::shared_ptr<void> shared_;
};

// How the program is started.
enum class How {
  kNormal,
  kUnprivileged,        // as "nobody" when the test runs as root
  kStdoutClosed,        // with descriptor 1 closed
  kStdoutPipeClosed,    // standard output a pipe whose reader closed at once
  kStdoutPipeHeadOne,   // a reader that takes one byte and closes
  kSignalMidWalk,       // the case's signal once the new route file has 512 KiB
  kChangeMidWalk,       // the case's midRun once the new route file has 512 KiB
  kAllClosed,           // descriptors 0, 1 and 2 closed
  kUnprivilegedClosed,  // as kUnprivileged, with 0, 1 and 2 closed
  kBindMounted,         // in a mount namespace with bound.cfg bound onto
                        // routes/route.cfg
  kAllClosedNoDevNull,  // as kAllClosed, in a mount namespace whose /dev is
                        // an empty file system (no /dev/null)
  kFileSizeLimit,       // with a file size limit of 64 KiB (ulimit -f)
  kIgnoredSignalMidWalk,  // the case's signal ignored by the parent (nohup),
                          // then sent mid-walk as kSignalMidWalk sends it
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string detail;         // what the runner saw (the signal)
  bool newFileNamed = false;  // the new route file had a name mid-walk
  // A run to be held mid-walk never got there (its new file stayed small).
  bool missedMidWalk = false;
  long maxResidentKiB = -1;  // the program's peak memory, where known
};

#ifndef _WIN32
// Whether an unprivileged run can show refused permissions here; the reason
// when it cannot.
std::string UnprivilegedRunProblem(const Sandbox& box) {
  box.Write(".probe", "x", 0000);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!DropPrivileges()) _exit(2);
    if (access(NETSIFT_BINARY, X_OK) != 0) _exit(3);
    if (access((box / ".probe").c_str(), R_OK) == 0) _exit(4);
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  unlink((box / ".probe").c_str());
  const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  switch (code) {
    case 0:
      return "";
    case 2:
      return "cannot switch from root to uid/gid 65534 (nobody)";
    case 3:
      return "the unprivileged user cannot execute " NETSIFT_BINARY;
    case 4:
      return "permission bits are not enforced for this user (e.g. "
             "CAP_DAC_OVERRIDE)";
    default:
      return "the permission probe failed";
  }
}

#endif  // _WIN32

std::string NewRouteFileBeside(const Sandbox& box) {
  for (const std::string& name : box.Entries("routes")) {
    if (name != "route.cfg") return "routes/" + name;
  }
  return "";
}

#ifndef _WIN32
// The new route file that the process `pid` writes, as a path that stat
// follows to it ("/proc/PID/fd/N", also for a file without a name), with
// `named` telling whether it has a name in routes/. "" when none is open.
std::string OpenNewRouteFile(const Sandbox& box, pid_t pid, bool* named) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& e : fs::directory_iterator(fds, error)) {
    std::error_code linkError;
    const std::string target = fs::read_symlink(e.path(), linkError).string();
    // The old route file, also once another file was renamed over it.
    const std::string old = box / "routes/route.cfg";
    if (!target.starts_with(box / "routes/") || target == old ||
        target == old + " (deleted)") {
      continue;
    }
    *named = target.find(" (deleted)") == std::string::npos;
    return e.path().string();
  }
  return "";
}

// The value of fs.protected_symlinks, set for one case and put back after
// it, also when the case fails.
class ProtectedSymlinks {
 public:
  static constexpr char kPath[] = "/proc/sys/fs/protected_symlinks";
  explicit ProtectedSymlinks(int value) {
    // Cases run side by side in processes of their own: one at a time
    // holds the setting, so that each puts back the value it found.
    lock_ = open("/tmp/netsift-fault-protected-symlinks.lock",
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ >= 0) flock(lock_, LOCK_EX);
    std::ifstream in(kPath);
    if (!(in >> old_)) {
      problem_ = "no /proc/sys/fs/protected_symlinks on this host";
      return;
    }
    if (!Set(value))
      problem_ = "cannot set fs.protected_symlinks (not allowed here)";
  }
  ~ProtectedSymlinks() {
    if (old_ >= 0) Set(old_);
    if (lock_ >= 0) close(lock_);
  }
  ProtectedSymlinks(const ProtectedSymlinks&) = delete;
  ProtectedSymlinks& operator=(const ProtectedSymlinks&) = delete;
  const std::string& problem() const { return problem_; }

 private:
  static bool Set(int value) {
    std::ofstream out(kPath);
    out << value << '\n';
    out.flush();
    if (!out) return false;
    std::ifstream in(kPath);
    int now = -1;
    return (in >> now) && now == value;
  }
  int old_ = -1;
  int lock_ = -1;
  std::string problem_;
};

// Waits for the program for at most two minutes (a run that waits for ever,
// on a pipe say, is killed then and fails its case), and takes its peak
// memory.
void WaitWithLimit(pid_t pid, int* wstatus, Outcome* o) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(120);
  struct rusage usage = {};
  for (;;) {
    const pid_t done = wait4(pid, wstatus, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, wstatus, 0, &usage);
      o->detail += " (killed after 120 s)";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  o->maxResidentKiB = usage.ru_maxrss;
}

Outcome RunProgram(Sandbox& box, const std::vector<std::string>& args, How how,
                   int signalNumber = 0,
                   const std::function<void(Sandbox&)>& midRun = {}) {
  const std::string outPath = box / ".stdout";
  const std::string errPath = box / ".stderr";
  int pipeFds[2] = {-1, -1};
  const bool signalMidWalk =
      how == How::kSignalMidWalk || how == How::kIgnoredSignalMidWalk;
  const bool midWalk = signalMidWalk || how == How::kChangeMidWalk;
  const bool allClosed = how == How::kAllClosed ||
                         how == How::kUnprivilegedClosed ||
                         how == How::kAllClosedNoDevNull;
  const bool usePipe = how == How::kStdoutPipeClosed ||
                       how == How::kStdoutPipeHeadOne || midWalk;
  if (usePipe && pipe(pipeFds) != 0) std::perror("pipe");
  if (how == How::kStdoutPipeClosed) {
    close(pipeFds[0]);  // the reader is gone before the program starts
    pipeFds[0] = -1;
  }
  // Made before the fork: a child of a process with threads (a reader
  // that loops) must not allocate before it executes the program, or it
  // may wait for ever on a lock that another thread held at the fork.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  // In a cross build this is a script that runs the program under its
  // emulator.
  std::string program = NETSIFT_BINARY;
  argv.push_back(program.data());
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.root().c_str()) != 0) _exit(127);
    // A quit signal would leave a core file.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (how == How::kBindMounted) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount((box / "bound.cfg").c_str(), (box / "routes/route.cfg").c_str(),
                nullptr, MS_BIND, nullptr) != 0) {
        _exit(124);
      }
    }
    if (how == How::kAllClosedNoDevNull) {
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("none", "/dev", "tmpfs", 0, "size=16k") != 0 ||
          access("/dev/null", F_OK) == 0) {
        _exit(124);
      }
    }
    if (how == How::kFileSizeLimit) {
      const struct rlimit limit = {64 << 10, 64 << 10};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_DFL);
    }
    if (how == How::kIgnoredSignalMidWalk) signal(signalNumber, SIG_IGN);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    if (usePipe) {
      dup2(pipeFds[1], 1);
      close(pipeFds[1]);
      if (pipeFds[0] >= 0) close(pipeFds[0]);
    } else if (how == How::kStdoutClosed || allClosed) {
      close(1);
    } else {
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      close(out);
    }
    // The program must cope with a closed pipe itself.
    signal(SIGPIPE, SIG_DFL);
    if ((how == How::kUnprivileged || how == How::kUnprivilegedClosed) &&
        !DropPrivileges()) {
      _exit(125);
    }
    if (allClosed) {
      close(0);
      close(2);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (usePipe) close(pipeFds[1]);

  Outcome o;
  int wstatus = 0;
  if (how == How::kStdoutPipeHeadOne) {
    char byte;
    const ssize_t n = read(pipeFds[0], &byte, 1);
    o.detail = "the reader took " + std::to_string(n) + " byte";
    close(pipeFds[0]);
    waitpid(pid, &wstatus, 0);
  } else if (midWalk) {
    // Standard output is a pipe that nobody reads: once it is full the run
    // waits in the middle of the walk and cannot end, so the signal (or the
    // change) meets it mid-walk for certain. It comes once the new route
    // file holds at least 512 KiB (two of the writer's buffers).
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool exited = false;
    for (;;) {
      if (waitpid(pid, &wstatus, WNOHANG) == pid) {
        exited = true;
        o.detail = "the run ended before the signal";
        break;
      }
      bool named = false;
      const std::string temp = OpenNewRouteFile(box, pid, &named);
      struct stat st;
      if (!temp.empty() && stat(temp.c_str(), &st) == 0 &&
          st.st_size >= (512 << 10)) {
        o.newFileNamed = named;
        o.detail = std::string(named ? "named" : "unnamed") + " new file at " +
                   std::to_string(st.st_size) + " bytes";
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        o.detail = "no new route file of 512 KiB within 120 s";
        o.missedMidWalk = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!exited) {
      if (signalMidWalk) {
        kill(pid, signalNumber);
      } else {
        midRun(box);
      }
      // The run may go on to its end now (after a change, or a signal that
      // it ignores).
      char buffer[1 << 16];
      while (read(pipeFds[0], buffer, sizeof buffer) > 0) {
      }
      WaitWithLimit(pid, &wstatus, &o);
    }
    close(pipeFds[0]);
  } else {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    WaitWithLimit(pid, &wstatus, &o);
  }
  o.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (!usePipe && how != How::kStdoutClosed && !allClosed)
    o.out = ReadFile(outPath);
  o.err = ReadFile(errPath);
  // What an emulator (a cross build's qemu-user) says of the signal that
  // ended the program is not the program's own text.
  if (const std::size_t at = o.err.find("qemu: uncaught target signal");
      at != std::string::npos && (at == 0 || o.err[at - 1] == '\n')) {
    const std::size_t end = o.err.find('\n', at);
    o.err.erase(at,
                end == std::string::npos ? std::string::npos : end - at + 1);
  }
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return o;
}

#else  // _WIN32

// Why a way of starting the program has no Windows meaning, or cannot be
// staged there yet; "" when it runs there.
std::string WhyNotOnWindows(How how) {
  switch (how) {
    case How::kNormal:
    case How::kStdoutClosed:
    case How::kAllClosed:
      return "";
    case How::kUnprivileged:
    case How::kUnprivilegedClosed:
      return "runs as another user (setuid to nobody): POSIX only";
    case How::kSignalMidWalk:
    case How::kIgnoredSignalMidWalk:
      return "sends a POSIX signal mid-walk";
    case How::kFileSizeLimit:
      return "a POSIX file size limit (setrlimit)";
    case How::kAllClosedNoDevNull:
      return "a mount namespace without /dev/null: Linux only";
    case How::kChangeMidWalk:
      return "not yet on Windows: the run is held mid-walk by a full pipe and "
             "its new file found through /proc";
    case How::kBindMounted:
      return "a bind mount in a mount namespace: Linux only";
    case How::kStdoutPipeClosed:
    case How::kStdoutPipeHeadOne:
      return "not yet on Windows: the process runner gives the child no pipe";
  }
  return "unknown way of starting the program";
}

// The program through the portable process runner: standard output and
// error to files, or closed (no handle).
Outcome RunProgram(Sandbox& box, const std::vector<std::string>& args, How how,
                   int /*signalNumber*/ = 0,
                   const std::function<void(Sandbox&)>& /*midRun*/ = {}) {
  const std::string outPath = box / ".stdout";
  const std::string errPath = box / ".stderr";
  const bool outClosed = how == How::kStdoutClosed || how == How::kAllClosed;
  const bool errClosed = how == How::kAllClosed;
  Outcome o;
  o.status =
      netsift::RunChild({NETSIFT_BINARY, args, box.root(),
                         outClosed ? "" : outPath, errClosed ? "" : errPath});
  if (o.status < 0) o.status = 127;  // could not be started
  if (!outClosed) o.out = ReadFile(outPath);
  if (!errClosed) o.err = ReadFile(errPath);
  box.Remove(".stdout");
  box.Remove(".stderr");
  return o;
}

#endif  // _WIN32

// An error line begins with "Error N" (N not followed by a digit), the
// last line of standard error.
bool EndsWithErrorLine(const std::string& err, int number) {
  if (err.empty() || err.back() != '\n') return false;
  const std::size_t start = err.rfind('\n', err.size() - 2);
  const std::string last =
      err.substr(start == std::string::npos ? 0 : start + 1);
  const std::string prefix = "Error " + std::to_string(number);
  return last.starts_with(prefix) &&
         (last.size() == prefix.size() || last[prefix.size()] < '0' ||
          last[prefix.size()] > '9');
}

struct FaultCase {
  std::string name = {};
  std::function<void(Sandbox&)> setup = {};
  int status = 0;
  // When set, standard error is exactly this; otherwise it is empty after
  // status 0 and ends with the "Error N" line after an error number.
  std::optional<std::string> err = std::nullopt;
  // When set, standard error is exactly what it gives for the case's
  // directory (a text that names the directory).
  std::function<std::string(const Sandbox&)> errIn = {};
  // The bytes of routes/route.cfg afterwards.
  std::string routeFile = kOldRoutes;
  std::vector<std::string> args = {"cfg.nsc"};
  How how = How::kNormal;
  // Checks of the case's own.
  std::function<void(const Sandbox&, const Outcome&)> extra = {};
  // Whether routes/ may hold another file afterwards (only after a kill).
  bool leftoverAllowed = false;
  // The signal of How::kSignalMidWalk; the change of How::kChangeMidWalk.
  int signal = 0;
  std::function<void(Sandbox&)> midRun = {};
  // fs.protected_symlinks during the case (-1: as it is).
  int protectedSymlinks = -1;
  // Set while the run does not yet do what the case checks: the case is
  // skipped with this reason.
  std::string pending = {};
  // The file whose bytes routeFile gives; "" when the case checks its
  // route file itself (one too big to read whole, or a FIFO).
  std::string routeFilePath = "routes/route.cfg";
  // When set, standard error only has to hold this text.
  std::string errHas = {};
  // Why the case has no Windows meaning; set, it is skipped there.
  std::string notOnWindows = {};
};

// ---- nodelists and their route files ------------------------------------

constexpr char kSkipped[] = "Skipped unsafe node number in nodelist line ";

// A host block of `nodes` node lines, with the route file it gives.
struct Block {
  std::string nodelist;
  std::string routes;
};

Block HostBlock(int nodes) {
  Block b;
  b.nodelist = "Zone,2,Europe\r\nHost,240,Net\r\n";
  b.routes = " \r\nroute-to 2:240/1.0  2:240/0.*";
  for (int i = 1; i <= nodes; ++i) {
    const std::string n = std::to_string(i % 65000 + 1);
    b.nodelist += "," + n + ",Sys_" + n + ",Town,Sysop,1-2-3,9600\r\n";
    b.routes += " 2:240/" + n + ".*";
  }
  return b;
}

const char kHostRoute[] = "hostroute,2:240,2:240/1\r\n";

// Makes `link` a symbolic link to `target`, owned by `owner` (-1: by the
// runner). False when the host does not allow it.
bool PlantLink(const std::string& link, const std::string& target, int owner) {
  std::error_code error;
  fs::create_symlink(target, link, error);
  if (error) return false;
#ifndef _WIN32
  if (owner >= 0 && lchown(link.c_str(), owner, owner) != 0) return false;
#else
  if (owner >= 0) return false;  // no POSIX owners
#endif
  return true;
}

// 200,000 node lines with five-digit numbers in a zone and net of five
// digits: about 14 MB of nodelist and 4 MB of route file; 600 KB of block
// marks. `configTail` ends the configuration.
void SetUpLargeRun(Sandbox& box, const std::string& configTail = "") {
  std::string nodelist = "Zone,22222,x\r\nHost,22222,x\r\n";
  nodelist.reserve(15u << 20);
  const std::string tail(40, 'n');
  for (int i = 0; i < 200000; ++i) {
    nodelist += "," + std::to_string(10000 + i % 90000) + "," + tail +
                ",Town,Op,1-2-3,9600\r\n";
  }
  box.WriteNodelist(nodelist);
  box.WriteConfig(kHead + std::string("hostroute,22222:22222,2:240/1\r\n") +
                  configTail);
}

// The route-to file of SetUpLargeRun.
std::string LargeRoutes() {
  std::string routes = " \r\nroute-to 2:240/1.0  22222:22222/0.*";
  for (int i = 0; i < 200000; ++i) {
    routes += " 22222:22222/" + std::to_string(10000 + i % 90000) + ".*";
  }
  return routes;
}

#ifndef _WIN32
// Where the marked block of the sparse 4 GiB route file starts.
constexpr std::uint64_t kSparseBlockAt = (std::uint64_t{4} << 30) - 64;

// Makes `depth` nested folders of 200-byte names below `dir` (which may
// then be longer than any path the kernel takes whole) and writes `content`
// to `name` at the bottom; returns the relative name with backslashes, as
// a configuration names it. Reads it back with ReadDeep.
std::string MakeDeep(const std::string& dir, int depth, const std::string& name,
                     const std::string& content) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path;
  for (int i = 0; i < depth && fd >= 0; ++i) {
    const std::string part(200, static_cast<char>('a' + i % 26));
    mkdirat(fd, part.c_str(), 0755);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += part + "\\";
  }
  if (fd < 0) return "";
  const int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  close(fd);
  if (file < 0) return "";
  const bool written = write(file, content.data(), content.size()) ==
                       static_cast<ssize_t>(content.size());
  close(file);
  return written ? path + name : "";
}

std::string ReadDeep(const std::string& dir, int depth,
                     const std::string& name) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    const std::string part(200, static_cast<char>('a' + i % 26));
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  const int file = fd < 0 ? -1 : openat(fd, name.c_str(), O_RDONLY);
  if (fd >= 0) close(fd);
  std::string content;
  char buffer[4096];
  for (ssize_t n; file >= 0 && (n = read(file, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(n));
  }
  if (file >= 0) close(file);
  return content;
}

// Makes a FIFO owned by `owner`; false when the host does not allow it.
bool PlantFifo(const std::string& path, int owner) {
  return mkfifo(path.c_str(), 0666) == 0 &&
         lchown(path.c_str(), owner, owner) == 0;
}

// Watches routes/ and, as soon as a process opens routes/route.cfg, renames
// routes/.swap over it: another user's swap between the route file's open
// and the read of its marked block. Join() waits until it has happened (or
// for ten seconds at most) and tells whether it did.
class SwapAtOpen {
 public:
  explicit SwapAtOpen(const Sandbox& box)
      : dir_(box / "routes"), fd_(inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir_.c_str(), IN_OPEN);
    thread_ = std::thread([this] { Watch(); });
  }
  ~SwapAtOpen() { Join(); }
  SwapAtOpen(const SwapAtOpen&) = delete;
  SwapAtOpen& operator=(const SwapAtOpen&) = delete;

  bool Join() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(std::exchange(fd_, -1));
    return swapped_;
  }

 private:
  void Watch() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    alignas(struct inotify_event) char buffer[4096];
    while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* e =
            reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (e->len > 0 && std::string(e->name) == "route.cfg") {
          swapped_ = rename((dir_ + "/.swap").c_str(),
                            (dir_ + "/route.cfg").c_str()) == 0;
          return;
        }
        at += static_cast<ssize_t>(sizeof *e + e->len);
      }
    }
  }

  const std::string dir_;
  int fd_;
  bool swapped_ = false;
  std::thread thread_;
};
#endif  // _WIN32

// A node number is one to five decimal digits.
bool IsUnsafe(unsigned char c) { return c < '0' || c > '9'; }

std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  const std::string smallNodelist = "Zone,2,x\r\n,1,x\r\n,2,x\r\n";
  const std::string smallRoutes =
      " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/2.*";
  const auto standard = [smallNodelist](const std::string& config) {
    return [smallNodelist, config](Sandbox& box) {
      box.WriteNodelist(smallNodelist);
      box.WriteConfig(config);
    };
  };
  const std::string zoneRoute = "zoneroute,2,1:1/1\r\n";

  // ---- the route file ----
  cases.push_back({.name = "NormalRunReplacesTheRouteFile",
                   .setup = standard(kHead + zoneRoute),
                   .routeFile = smallRoutes});
  cases.push_back(
      {.name = "RouteFileOnDevFull",
       .setup = standard("nodelist,nl,NODELIST.045\r\noutput,/dev/full\r\n" +
                         zoneRoute),
       .status = 61});
  cases.push_back({.name = "ReadOnlyRouteFile",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         // The directory would let a new file be made and
                         // renamed: the refusal comes from the route file's own
                         // bits.
                         box.MakeDirectory("routes", 0777);
                         box.SetMode("routes/route.cfg", 0444);
                       },
                   .status = 75,
                   .how = How::kUnprivileged});
  cases.push_back(
      {.name = "RouteFileInMissingDirectory",
       .setup =
           standard("nodelist,nl,NODELIST.045\r\noutput,nodir\\route.cfg\r\n" +
                    zoneRoute),
       .status = 76,
       .extra = [](const Sandbox& box, const Outcome&) {
         EXPECT_FALSE(box.Exists("nodir"));
       }});
  cases.push_back(
      {.name = "RouteFileNamesTheNodelist",
       .setup =
           standard("nodelist,nl,NODELIST.045\r\noutput,NL\\nodelist.045\r\n" +
                    zoneRoute),
       .status = 55});

  // ---- the configuration ----
  cases.push_back({.name = "ConfigurationIsADirectory",
                   .setup = standard(kHead + zoneRoute),
                   .status = 75,
                   .args = {"nl"}});
  cases.push_back({.name = "UnreadableConfiguration",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         box.SetMode("cfg.nsc", 0200);
                       },
                   .status = 75,
                   .how = How::kUnprivileged});
  cases.push_back({.name = "MissingConfiguration",
                   .setup = standard(kHead + zoneRoute),
                   .status = 53,
                   .args = {"missing.nsc"}});
  cases.push_back({.name = "ConfigurationNamedWithStar",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         // Even a file of that very name is not opened
                         // (Windows allows no such name).
                         box.WriteConfig(kHead + zoneRoute);
#ifndef _WIN32
                         box.Write("cfg*.nsc", kHead + zoneRoute);
#endif
                       },
                   .status = 64,
                   .args = {"cfg*.nsc"}});

  cases.push_back({.name = "ConfigurationInMissingDirectory",
                   .setup = standard(kHead + zoneRoute),
                   .status = 76,
                   .args = {"nodir\\cfg.nsc"}});
  {
    // The 1001st route of one kind is one too many.
    std::string thousand;
    for (int i = 0; i <= 1000; ++i) {
      thousand += "zoneroute," + std::to_string(i) + ",1:1/1\r\n";
    }
    cases.push_back({.name = "ThousandAndFirstZoneRoute",
                     .setup = standard(kHead + thousand + zoneRoute),
                     .status = 9});
  }
  // The limits of a line hold for the configuration too (the route after
  // them is a part of the same line).
  cases.push_back({.name = "ConfigurationLineWith255Commas",
                   .setup = standard(kHead + std::string("hubroute") +
                                     std::string(255, ',') + zoneRoute),
                   .status = 6});
  cases.push_back({.name = "ConfigurationLineOverTheTextLimit",
                   .setup = standard(kHead + std::string("mcm,") +
                                     std::string(32750, 'x') + zoneRoute),
                   .status = 15});

  // ---- finding the nodelist ----
  cases.push_back(
      {.name = "MissingNodelist",
       .setup =
           standard("nodelist,nl,NODELIST.001\r\noutput,routes\\route.cfg\r\n" +
                    zoneRoute),
       .status = 53});
  cases.push_back({.name = "NodelistInMissingDirectory",
                   .setup = standard(
                       "nodelist,xx,NODELIST.045\r\noutput,r\r\n" + zoneRoute),
                   .status = 76,
                   .extra = [](const Sandbox& box, const Outcome&) {
                     EXPECT_FALSE(box.Exists("r"));
                   }});
  cases.push_back({.name = "NoNodelistLine",
                   .setup = standard("output,r\r\n" + zoneRoute),
                   .status = 64,
                   .extra = [](const Sandbox& box, const Outcome&) {
                     EXPECT_FALSE(box.Exists("r"));
                   }});
  cases.push_back(
      {.name = "NoNumberedNodelist",
       .setup =
           [standard, zoneRoute](Sandbox& box) {
             standard(
                 "nodelist,nl,NODELIST.Z*\r\noutput,routes\\route.cfg\r\n" +
                 zoneRoute)(box);
             box.Write("nl/NODELIST.ZIP", "zip");
           },
       .status = 1,
       // The detail names the working directory of a relative name, and
       // the folder in the host's spelling; a line longer than the screen
       // goes on in the next one.
       .errIn =
           [](const Sandbox& box) {
#ifdef _WIN32
             const std::string searched = "nl\\NODELIST.Z*";
#else
             const std::string searched = "nl/NODELIST.Z*";
#endif
             std::string detail = "  searched for " + searched +
                                  " in working directory " + box.root();
             for (std::size_t at = 80; at < detail.size(); at += 81) {
               detail.insert(at, "\n");
             }
             return "Unable to find nodelist; aborting\n" + detail + "\n";
           }});

  // ---- nodelist contents ----
  cases.push_back({.name = "NodelistLineAtTheTextLimit",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1," +
                                           std::string(32747, 'x') +
                                           "\r\n,2\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "NodelistLineOverTheTextLimit",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2," +
                                           std::string(32748, 'x') +
                                           "\r\n,3\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .status = 15});
  cases.push_back({.name = "NodeLineWith254Commas",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2" +
                                           std::string(253, ',') + "\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "NodeLineWith255CommasInARoutedBlock",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2" +
                                           std::string(254, ',') +
                                           "\r\n,3\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .status = 6});
  // The field limit holds on every line, also one that no route writes.
  cases.push_back({.name = "NodeLineWith255CommasOutsideEveryRoutedBlock",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist(
                             "Zone,2,x\r\n,1,x\r\nZone,3,x\r\n,2" +
                             std::string(254, ',') + "\r\n,3\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .status = 6});
  cases.push_back({.name = "EndOfFileByteMidLine",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist(
                             "Zone,2,x\r\n,1,x\r\n,2\x1a,x\r\n,3,x\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .routeFile = smallRoutes});
  cases.push_back(
      {.name = "NulBytesMidLine",
       .setup =
           [zoneRoute](Sandbox& box) {
             using namespace std::string_literals;
             box.WriteNodelist(
                 "Zone,2,x\r\n"    // 1
                 ",1,a\0b\r\n"     // 2: NUL in the name
                 ",2\0,x\r\n"      // 3: NUL in the node
                 "Ho\0st,240\r\n"  // 4: repeats line 3's node
                 ",3,\0\r\n"s);    // 5
             box.WriteConfig(kHead + zoneRoute);
           },
       .err = std::string("\n") + kSkipped + "3\n" + kSkipped + "4\n",
       .routeFile = " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/3.*"});
  cases.push_back({.name = "LfOnlyLineEnds",
                   .setup =
                       [](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\n,1,x\n,2,x\n");
                         box.WriteConfig(
                             "nodelist,nl,NODELIST.045\noutput,routes\\route."
                             "cfg\nzoneroute,2,1:1/1\n");
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "MixedLineEnds",
                   .setup =
                       [](Sandbox& box) {
                         // The empty line between LF and CR repeats the
                         // node before it.
                         box.WriteNodelist(
                             "Zone,2,x\r\n,1,x\n,2,x\r,3,x\n\r,4,x");
                         box.WriteConfig(
                             "nodelist,nl,NODELIST.045\r\noutput,routes\\route."
                             "cfg\nzoneroute,2,1:1/1\r");
                       },
                   .routeFile = " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* "
                                "2:2/1.* 2:2/2.* 2:2/3.* 2:2/3.* 2:2/4.*"});
  {
    // Every byte but the line ends and the end-of-file byte, in the node
    // field and in the name field. Unsafe node numbers are skipped.
    std::string nodelist = "Zone,2,x\r\nHost,240,x\r\n";
    std::string routes = " \r\nroute-to 2:240/1.0  2:240/0.*";
    std::string err;
    bool columnAfterMark = true;
    int line = 2;
    int unsafe = 0;
    for (int b = 0; b < 256; ++b) {
      if (b == '\r' || b == '\n' || b == 0x1a) continue;
      const char c = static_cast<char>(b);
      nodelist += std::string(",7") + c + "7,Sys" + c + "op,Town\r\n";
      ++line;
      // A comma ends the node field after "7".
      const std::string node = b == ',' ? "7" : std::string("7") + c + "7";
      if (b != ',' && IsUnsafe(static_cast<unsigned char>(b))) {
        // The first 100 have a line each; one note counts the rest.
        if (++unsafe <= 100) {
          err += std::string(columnAfterMark ? "\n" : "") + kSkipped +
                 std::to_string(line) + "\n";
          columnAfterMark = false;
        }
      } else {
        routes += " 2:240/" + node + ".*";
        columnAfterMark = true;
      }
    }
    err += std::string(columnAfterMark ? "\n" : "") +
           "Note: " + std::to_string(unsafe - 100) +
           " more unsafe node numbers skipped\n";
    cases.push_back({.name = "EveryByteInNodeAndNameFields",
                     .setup =
                         [nodelist](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(kHead + std::string(kHostRoute));
                         },
                     .err = err,
                     .routeFile = routes});
  }

  // ---- an interrupted run ----
  {
    // 200,000 node lines with five-digit numbers in a zone and net of five
    // digits: about 14 MB of nodelist and 4 MB of route file; 600 KB of
    // block marks.
    const auto large = [](Sandbox& box) { SetUpLargeRun(box); };
    // A catchable signal removes the new file and ends the process by that
    // signal; the old route file stays whole.
    // Every signal whose default ends the process, not only the usual four.
    struct NamedSignal {
      const char* name;
      int signal;
    };
    std::vector<NamedSignal> kSignals = {{"Interrupted", kSigInt},
                                         {"Terminated", kSigTerm},
                                         {"HungUp", kSigHup},
                                         {"Quit", kSigQuit}};
#ifndef _WIN32
    kSignals.insert(kSignals.end(), {{"User1", SIGUSR1},
                                     {"User2", SIGUSR2},
                                     {"Alarm", SIGALRM},
                                     {"VirtualAlarm", SIGVTALRM},
                                     {"CpuLimit", SIGXCPU},
                                     {"Profiling", SIGPROF}});
#endif
    for (const auto& sig : kSignals) {
      cases.push_back(
          {.name = std::string(sig.name) + "MidWalk",
           .setup = large,
           .status = 128 + sig.signal,
           .err = "",
           .how = How::kSignalMidWalk,
           .extra =
               [](const Sandbox&, const Outcome& o) {
                 EXPECT_TRUE(o.detail.find("new file at") != std::string::npos)
                     << o.detail;
               },
           .signal = sig.signal});
    }
    cases.push_back(
        {.name = "KilledMidWalk",
         .setup = large,
         .status = 128 + kSigKill,
         .err = "",
         .how = How::kSignalMidWalk,
         .extra =
             [](const Sandbox& box, const Outcome& o) {
               EXPECT_TRUE(o.detail.find("new file at") != std::string::npos)
                   << o.detail;
               // A file without a name goes with the process. Where the host
               // has none, the kill leaves a hidden file (a dot file), which
               // no later run lists or reads.
               const std::string temp = NewRouteFileBeside(box);
               if (!o.newFileNamed) {
                 EXPECT_EQ(temp, "") << o.detail;
                 return;
               }
               ASSERT_FALSE(temp.empty());
               EXPECT_TRUE(temp.starts_with("routes/.")) << temp;
               const std::string partial = box.Read(temp);
               EXPECT_GE(partial.size(), 512u << 10);
               EXPECT_TRUE(partial.starts_with(
                   " \r\nroute-to 2:240/1.0  22222:22222/0.*"));
             },
         .leftoverAllowed = true,
         .signal = kSigKill});
    // Another program writes the nodelist while it is read: what was read
    // may be a part of two lists, so the route file stays as it was.
    cases.push_back(
        {.name = "NodelistAppendedWhileRead",
         .setup = large,
         .status = 72,
         .how = How::kChangeMidWalk,
         .midRun = [](Sandbox& box) { box.ChangeNodelist(",1,late\r\n"); }});
    // The same with a list rewritten in place: its size stays, only its
    // time of change tells.
    cases.push_back({.name = "NodelistRewrittenInPlaceAtTheSameSize",
                     .setup = large,
                     .status = 72,
                     .how = How::kChangeMidWalk,
                     .midRun = [](Sandbox& box) {
                       box.RewriteNodelistStart("Zone,22222,y\r\n");
                     }});
  }

  // ---- links in a shared sticky folder ----
  {
    // routes/ is world-writable with the sticky bit, owned by root. Another
    // user planted the route file as a link to a file of root's (or to a
    // name where a file of root's would be made). The kernel would not let
    // root write through that link; neither does the run, whatever the
    // host's own setting says.
    const std::string kStickyLinks =
        "symbolic links of users in a sticky folder: POSIX only";
    const auto planted = [standard, zoneRoute](const char* linkName,
                                               const char* target, int owner) {
      return [=](Sandbox& box) {
        standard(kHead + zoneRoute)(box);
        box.MakeDirectory("routes", 01777);
        box.Remove("routes/route.cfg");
        box.Write("victim", "root's file\n");
        if (!PlantLink(box / (std::string("routes/") + linkName), target,
                       owner)) {
          box.Skip("cannot plant a link of another user (needs root)");
        }
      };
    };
    const struct {
      const char* name;
      const char* link;
      const char* target;
      How how;
    } kLinks[] = {
        {"LinkOfAnotherUserInStickyFolder", "route.cfg", "../victim",
         How::kNormal},
        {"DanglingLinkOfAnotherUserInStickyFolder", "route.cfg", "../made.cfg",
         How::kNormal},
        {"CaseBlindLinkOfAnotherUserInStickyFolder", "ROUTE.CFG", "../victim",
         How::kNormal},
        {"LinkOfAnotherUserInStickyFolderUnprivileged", "route.cfg",
         "../victim", How::kUnprivileged},
    };
    for (const auto& l : kLinks) {
      for (const int rule : {0, 1}) {
        // The unprivileged run meets a link of a third user (uid 1).
        const int owner = l.how == How::kUnprivileged ? 1 : kNobody;
        cases.push_back(
            {.name = std::string(l.name) + "Rule" + std::to_string(rule),
             .setup = planted(l.link, l.target, owner),
             .status = 75,
             .routeFile = "root's file\n",
             .how = l.how,
             .extra =
                 [l](const Sandbox& box, const Outcome&) {
                   EXPECT_EQ(box.Read("victim"), "root's file\n");
                   EXPECT_FALSE(box.Exists("made.cfg"));
                   std::error_code error;
                   EXPECT_TRUE(fs::is_symlink(fs::symlink_status(
                       box / (std::string("routes/") + l.link), error)));
                   EXPECT_EQ(box.Entries("routes"),
                             std::vector<std::string>{l.link});
                 },
             .leftoverAllowed = true,
             .protectedSymlinks = rule,
             .routeFilePath = "victim",
             .notOnWindows = kStickyLinks});
      }
    }
    // A link of the running user in the same folder is followed.
    cases.push_back(
        {.name = "OwnLinkInStickyFolderIsFollowed",
         .setup =
             [standard, zoneRoute](Sandbox& box) {
               standard(kHead + zoneRoute)(box);
               box.MakeDirectory("routes", 01777);
               box.Remove("routes/route.cfg");
               box.Write("mine.cfg", kOldRoutes);
               if (!PlantLink(box / "routes/route.cfg", "../mine.cfg", -1)) {
                 box.Skip("cannot make a link");
               }
             },
         .routeFile = smallRoutes,
         .extra =
             [smallRoutes](const Sandbox& box, const Outcome&) {
               EXPECT_EQ(box.Read("mine.cfg"), smallRoutes);
             },
         .notOnWindows = kStickyLinks});
  }

  // ---- the route file under attack, and the process's limits ----
  {
    const std::string kShared =
        "users, FIFOs and links in sticky folders: POSIX only";
    const std::string hpt = kHead + zoneRoute + "format,hpt\r\n";
    // Another user saves the route file (a new file renamed over it) while
    // the run writes: nothing is replaced, the other user's file stays.
    cases.push_back({.name = "RouteFileRenamedOverMidWalk",
                     .setup = [](Sandbox& box) { SetUpLargeRun(box); },
                     .status = 72,
                     .routeFile = "saved by an editor\n",
                     .how = How::kChangeMidWalk,
                     .midRun =
                         [](Sandbox& box) {
                           box.Write("routes/.saving", "saved by an editor\n");
                           std::error_code error;
                           fs::rename(box / "routes/.saving",
                                      box / "routes/route.cfg", error);
                         },
                     .errHas = "the route file changed during the run"});
#ifndef _WIN32
    // As soon as the run opens the route file (a file of another user's
    // in a shared folder, with an empty marked block), that user renames a
    // link to a root-only file with a begin marker over it. The marked
    // block is read through the open file, not by the name: nothing of the
    // root-only file reaches a new file, and the commit sees the swap.
    cases.push_back(
        {.name = "LinkSwappedInAtTheBlockRead",
         .setup =
             [](Sandbox& box) {
               // One pattern for each node, so that the new file grows
               // past the point where the run is held mid-walk (as one net
               // pattern it would hold a single line).
               SetUpLargeRun(box, "format,hpt\r\npatterns,nodes\r\n");
               box.MakeDirectory("routes", 01777);
               box.Write("routes/route.cfg",
                         "# netsift begin\n# netsift end\n");
               box.Write("secret", "top secret\n# netsift begin\n", 0600);
               if (lchown((box / "routes/route.cfg").c_str(), kNobody,
                          kNobody) != 0 ||
                   !PlantLink(box / "routes/.swap", "../secret", kNobody)) {
                 box.Skip("cannot make files of another user (needs root)");
                 return;
               }
               auto swap = std::make_shared<SwapAtOpen>(box);
               box.AtEnd([swap] { swap->Join(); });
               box.SetShared(swap);
             },
         .status = 72,
         .routeFile = "top secret\n# netsift begin\n",
         .how = How::kChangeMidWalk,
         .extra =
             [](const Sandbox& box, const Outcome&) {
               EXPECT_TRUE(box.Shared<SwapAtOpen>()->Join())
                   << "the link was not swapped in";
               std::error_code error;
               EXPECT_TRUE(fs::is_symlink(
                   fs::symlink_status(box / "routes/route.cfg", error)));
             },
         .midRun = [](Sandbox& box) { box.Shared<SwapAtOpen>()->Join(); },
         .routeFilePath = "secret",
         .errHas = "the route file changed during the run"});
#endif
    // A FIFO that another user planted at the route file's name in a shared
    // folder: opened without waiting, refused with a cause; a check run
    // does not open it at all. The route file stays a FIFO.
    const auto fifo = [standard](const std::string& config) {
      return [standard, config](Sandbox& box) {
        standard(config)(box);
        box.MakeDirectory("routes", 01777);
        box.Remove("routes/route.cfg");
#ifndef _WIN32
        if (!PlantFifo(box / "routes/route.cfg", kNobody)) {
          box.Skip("cannot make a FIFO of another user (needs root)");
        }
#endif
      };
    };
    const auto stillAFifo = [](const Sandbox& box, const Outcome&) {
      std::error_code error;
      EXPECT_TRUE(
          fs::is_fifo(fs::symlink_status(box / "routes/route.cfg", error)));
    };
    cases.push_back({.name = "FifoWithoutAReaderInStickyFolder",
                     .setup = fifo(kHead + zoneRoute),
                     .status = 75,
                     .extra = stillAFifo,
                     .routeFilePath = "",
                     .errHas = "pipe with no reader",
                     .notOnWindows = kShared});
    cases.push_back({.name = "FifoWhereAMarkedBlockIsRead",
                     .setup = fifo(hpt),
                     .status = 75,
                     .extra = stillAFifo,
                     .routeFilePath = "",
                     .errHas = "not a regular file",
                     .notOnWindows = kShared});
    cases.push_back({.name = "CheckRunDoesNotOpenAFifo",
                     .setup = fifo(kHead + zoneRoute),
                     .args = {"--check", "cfg.nsc"},
                     .extra = stillAFifo,
                     .routeFilePath = "",
                     .errHas = "Check: ",
                     .notOnWindows = kShared});
    // A link that another user made in a folder of their own inside the
    // shared one is refused as well, whatever the folder's bits.
    cases.push_back(
        {.name = "LinkInAUsersOwnFolderInsideAStickyOne",
         .setup =
             [standard, zoneRoute](Sandbox& box) {
               standard(
                   "nodelist,nl,NODELIST.045\r\noutput,routes\\own\\route."
                   "cfg\r\n" +
                   zoneRoute)(box);
               box.MakeDirectory("routes", 01777);
               box.Remove("routes/route.cfg");
               box.MakeDirectory("routes/own", 0755);
               box.Write("victim", "root's file\n");
#ifndef _WIN32
               if (chown((box / "routes/own").c_str(), kNobody, kNobody) != 0 ||
                   !PlantLink(box / "routes/own/route.cfg", "../../victim",
                              kNobody)) {
                 box.Skip("cannot make files of another user (needs root)");
               }
#endif
             },
         .status = 75,
         .routeFile = "root's file\n",
         .extra =
             [](const Sandbox& box, const Outcome&) {
               EXPECT_EQ(box.Entries("routes/own"),
                         std::vector<std::string>{"route.cfg"});
             },
         .leftoverAllowed = true,
         .routeFilePath = "victim",
         .errHas = "symbolic link of another user",
         .notOnWindows = kShared});
#ifndef _WIN32
    // A route file deeper than the longest path the kernel takes whole:
    // its markers are still seen (the walk goes one folder at a time), so
    // the operator's lines stay.
    cases.push_back(
        {.name = "RoutePathLongerThanPathMaxKeepsItsMarkers",
         .setup =
             [smallNodelist, zoneRoute](Sandbox& box) {
               box.WriteNodelist(smallNodelist);
               const std::string name = MakeDeep(
                   box.root(), 25, "route.cfg",
                   "mine\n# netsift begin\nold\n# netsift end\nafter\n");
               if (name.empty()) box.Skip("cannot make the deep folders");
               box.WriteConfig("nodelist,nl,NODELIST.045\r\noutput," + name +
                               "\r\nformat,hpt\r\n" + zoneRoute);
             },
         .extra =
             [](const Sandbox& box, const Outcome&) {
               const std::string routes = ReadDeep(box.root(), 25, "route.cfg");
               EXPECT_TRUE(routes.starts_with(
                   "mine\n# netsift begin\n# Route lines written by netsift"))
                   << Show(routes);
               EXPECT_NE(routes.find("\nroute normal 1:1/1 "),
                         std::string::npos)
                   << Show(routes);
               EXPECT_TRUE(routes.ends_with("\n# netsift end\nafter\n"))
                   << Show(routes);
             },
         // The note on what was written names the long path, over lines.
         .errHas = "Note: wrote 1 route lines"});
#endif
    // No /dev/null and every standard descriptor closed: the run keeps
    // 0-2 busy itself, so the diagnostic never lands in the route file.
    cases.push_back(
        {.name = "StandardDescriptorsClosedWithoutDevNull",
         .setup =
             [zoneRoute](Sandbox& box) {
               box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2;,x\r\n,3,x\r\n");
               box.WriteConfig(kHead + zoneRoute);
             },
         .err = "",
         .routeFile = " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/3.*",
         .how = How::kAllClosedNoDevNull});
    // A file size limit (ulimit -f) is a full disk, with its message; the
    // old route file stays.
    cases.push_back({.name = "FileSizeLimit",
                     .setup = [](Sandbox& box) { SetUpLargeRun(box); },
                     .status = 61,
                     .how = How::kFileSizeLimit});
    // A hang-up that the parent ignored (nohup) stays ignored: the run
    // ends as usual.
    cases.push_back({.name = "HangUpIgnoredByTheParent",
                     .setup = [](Sandbox& box) { SetUpLargeRun(box); },
                     .routeFile = LargeRoutes(),
                     .how = How::kIgnoredSignalMidWalk,
                     .signal = kSigHup});
#ifndef _WIN32
    // A sparse route file of 4 GiB with its marked block at the end: the
    // kept lines are copied in pieces, with memory flat, and the copy stays
    // sparse.
    cases.push_back(
        {.name = "SparseRouteFileOf4GiBWithTheBlockAtItsEnd",
         .setup =
             [smallNodelist, hpt](Sandbox& box) {
               box.WriteNodelist(smallNodelist);
               box.WriteConfig(hpt);
               // The line before the block ends just before it.
               const std::string marked =
                   "\n# netsift begin\nold\n# netsift end\nmine\n";
               const int fd =
                   open((box / "routes/route.cfg").c_str(), O_WRONLY | O_TRUNC);
               const bool made =
                   fd >= 0 && pwrite(fd, marked.data(), marked.size(),
                                     static_cast<off_t>(kSparseBlockAt - 1)) ==
                                  static_cast<ssize_t>(marked.size());
               if (fd >= 0) close(fd);
               if (!made) box.Skip("no sparse file of 4 GiB here");
             },
         .extra =
             [](const Sandbox& box, const Outcome& o) {
               EXPECT_GT(o.maxResidentKiB, 0);
               EXPECT_LT(o.maxResidentKiB, 256 * 1024) << "KiB at peak";
               const int fd =
                   open((box / "routes/route.cfg").c_str(), O_RDONLY);
               ASSERT_GE(fd, 0);
               struct stat st;
               ASSERT_EQ(fstat(fd, &st), 0);
               // Still sparse: far less than a GiB on the disk.
               EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512,
                         std::uint64_t{64} << 20);
               const std::uint64_t afterBegin = kSparseBlockAt + 16;
               ASSERT_GT(static_cast<std::uint64_t>(st.st_size), afterBegin);
               std::string tail(static_cast<std::size_t>(st.st_size) -
                                    static_cast<std::size_t>(kSparseBlockAt),
                                '\0');
               ASSERT_EQ(pread(fd, tail.data(), tail.size(),
                               static_cast<off_t>(kSparseBlockAt)),
                         static_cast<ssize_t>(tail.size()));
               char zero[4096];
               ASSERT_EQ(pread(fd, zero, sizeof zero, 1 << 30),
                         static_cast<ssize_t>(sizeof zero));
               close(fd);
               EXPECT_TRUE(std::all_of(zero, zero + sizeof zero,
                                       [](char c) { return c == 0; }));
               EXPECT_TRUE(tail.starts_with(
                   "# netsift begin\n# Route lines written by netsift"))
                   << Show(tail);
               EXPECT_TRUE(tail.ends_with("\n# netsift end\nmine\n"))
                   << Show(tail);
             },
         .routeFilePath = ""});
#endif
    // A hostile list with many unsafe node numbers: a line for each of
    // the first 100, then one note with how many more were skipped.
    {
      std::string nodelist = "Zone,2,x\r\n,1,x\r\n";
      std::string err = "\n";
      for (int i = 0; i < 150; ++i) {
        nodelist += ",x;,x\r\n";
        if (i < 100) err += kSkipped + std::to_string(i + 3) + "\n";
      }
      nodelist += ",2,x\r\n";
      err += "\nNote: 50 more unsafe node numbers skipped\n";
      cases.push_back({.name = "FloodOfUnsafeNodeNumbers",
                       .setup =
                           [nodelist, zoneRoute](Sandbox& box) {
                             box.WriteNodelist(nodelist);
                             box.WriteConfig(kHead + zoneRoute);
                           },
                       .err = err,
                       .routeFile = smallRoutes});
    }
  }

  // ---- what the route file cannot be, and where it lies ----
  cases.push_back(
      {.name = "RouteFileNamesTheConfiguration",
       .setup =
           [smallNodelist, zoneRoute](Sandbox& box) {
             box.WriteNodelist(smallNodelist);
             box.WriteConfig("nodelist,nl,NODELIST.045\r\noutput,CFG.NSC\r\n" +
                             zoneRoute);
           },
       .status = 55,
       .extra =
           [zoneRoute](const Sandbox& box, const Outcome&) {
             EXPECT_EQ(
                 box.Read("cfg.nsc"),
                 "nodelist,nl,NODELIST.045\r\noutput,CFG.NSC\r\n" + zoneRoute);
           }});
  {
    // No console text may land in the route file: not a diagnostic (the
    // skipped node number), not the banner.
    const std::string nodelist = "Zone,2,x\r\n,1,x\r\n,2;,x\r\n,3,x\r\n";
    const std::string routes =
        " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/3.*";
    cases.push_back({.name = "StandardDescriptorsClosed",
                     .setup = standard(kHead + zoneRoute),
                     .routeFile = smallRoutes,
                     .how = How::kAllClosed});
    cases.push_back({.name = "StandardDescriptorsClosedWithADiagnostic",
                     .setup =
                         [nodelist, zoneRoute](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(kHead + zoneRoute);
                         },
                     .err = "",
                     .routeFile = routes,
                     .how = How::kAllClosed});
    // The directory takes no new file: the route file is written in place.
    const auto writtenInPlace = [nodelist, zoneRoute](Sandbox& box) {
      box.WriteNodelist(nodelist);
      box.WriteConfig(kHead + zoneRoute);
      box.SetMode("routes/route.cfg", 0666);
      box.MakeDirectory("routes", 0555);
    };
    // An old route file longer than the new one leaves no tail behind.
    const std::string longOld(20000, 'o');
    cases.push_back({.name = "WrittenInPlaceOverALongerOldFile",
                     .setup =
                         [writtenInPlace, longOld](Sandbox& box) {
                           box.Write("routes/route.cfg", longOld, 0666);
                           writtenInPlace(box);
                         },
                     .err = std::string("\n") + kSkipped + "3\n",
                     .routeFile = routes,
                     .how = How::kUnprivileged});
    cases.push_back({.name = "StandardDescriptorsClosedWrittenDirectly",
                     .setup = writtenInPlace,
                     .err = "",
                     .routeFile = routes,
                     .how = How::kUnprivilegedClosed});
    // A check run touches no route file, also one that a run would write in
    // place.
    cases.push_back(
        {.name = "CheckLeavesAFileWrittenInPlaceAsItWas",
         .setup = writtenInPlace,
         .err = std::string("\n") + kSkipped +
                "3\n\n"
                "Check: 1 routes stored, 0 invalid lines, 0 routes "
                "matched nothing\n"
                "  a run would write 1 route lines with 4 patterns\n"
                "  the nodelist carries no CRC; it was not checked\n",
         .args = {"--check", "cfg.nsc"},
         .how = How::kUnprivileged});
  }
  cases.push_back({.name = "RouteFileIsASingleFileBindMount",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         box.Write("bound.cfg", kOldRoutes);
                       },
                   // Outside the run's mount namespace the name still holds
                   // the old file; the bound file got the routes.
                   .routeFile = kOldRoutes,
                   .how = How::kBindMounted,
                   .extra =
                       [smallRoutes](const Sandbox& box, const Outcome&) {
                         EXPECT_EQ(box.Read("bound.cfg"), smallRoutes);
                       }});
  cases.push_back({.name = "BindMountOverALongerOldFile",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         box.Write("bound.cfg", std::string(20000, 'o'));
                       },
                   .routeFile = kOldRoutes,
                   .how = How::kBindMounted,
                   .extra =
                       [smallRoutes](const Sandbox& box, const Outcome&) {
                         EXPECT_EQ(box.Read("bound.cfg"), smallRoutes);
                       }});
#ifndef _WIN32
  cases.push_back(
      {.name = "AccessListAndAttributesKept",
       .setup =
           [standard, zoneRoute](Sandbox& box) {
             standard(kHead + zoneRoute)(box);
             const std::string route = box / "routes/route.cfg";
             box.SetMode("routes/route.cfg", 0640);
             // CI installs setfacl (Debian's acl): without it the case
             // fails rather than passing unseen.
             if (std::system("command -v setfacl >/dev/null 2>&1") != 0) {
               ADD_FAILURE() << "setfacl is missing: install Debian's acl";
               return;
             }
             const std::string command =
                 "setfacl -m u:65534:r,g:65534:r,m::r " + route +
                 " 2>/dev/null";
             if (std::system(command.c_str()) != 0) {
               box.Skip("the file system has no access lists");
               return;
             }
             if (setxattr(route.c_str(), "user.netsift", "kept", 4, 0) != 0) {
               box.Skip("the file system has no user. attributes");
             }
           },
       .routeFile = smallRoutes,
       .extra =
           [](const Sandbox& box, const Outcome&) {
             const std::string route = box / "routes/route.cfg";
             char value[256];
             const ssize_t n =
                 getxattr(route.c_str(), "user.netsift", value, sizeof value);
             EXPECT_EQ(
                 n > 0 ? std::string(value, static_cast<std::size_t>(n)) : "",
                 "kept");
             const ssize_t acl = getxattr(
                 route.c_str(), "system.posix_acl_access", value, sizeof value);
             EXPECT_GT(acl, 0) << "the access list was dropped";
             // The group bits are the list's mask: read only, as before.
             struct stat st;
             ASSERT_EQ(stat(route.c_str(), &st), 0);
             EXPECT_EQ(st.st_mode & 07777, 0640u);
           }});
#else
  cases.push_back(
      {.name = "AccessListAndAttributesKept",
       .notOnWindows = "POSIX access lists (setfacl) and user. attributes"});
#endif
  cases.push_back(
      {.name = "AppendOnlyRouteDirectory",
       .setup =
           [standard, zoneRoute](Sandbox& box) {
             standard(kHead + zoneRoute)(box);
             const std::string dir = box / "routes";
             if (std::system(("chattr +a " + dir + " 2>/dev/null").c_str()) !=
                 0) {
               box.Skip("chattr +a is not supported here");
               return;
             }
             box.AtEnd([dir] { std::system(("chattr -a " + dir).c_str()); });
           },
       // The old file cannot be replaced; no new file is left beside it.
       .status = 75,
       .notOnWindows = "chattr +a: Linux only"});

  // ---- an error on a line names the file and the line ----
  {
    const std::string nodelist15 =
        "Zone,2,x\r\n,1,x\r\n,2," + std::string(32748, 'x') + "\r\n,3\r\n";
    const std::string nodelist6 =
        "Zone,2,x\r\n,1,x\r\n,2" + std::string(254, ',') + "\r\n,3\r\n";
    const struct {
      const char* name;
      std::string nodelist;
      int status;
    } kLimits[] = {{"TextLimitNamesFileAndLine", nodelist15, 15},
                   {"FieldLimitNamesFileAndLine", nodelist6, 6}};
    for (const auto& limit : kLimits) {
      const std::string nodelist = limit.nodelist;
      cases.push_back({.name = limit.name,
                       .setup =
                           [nodelist, zoneRoute](Sandbox& box) {
                             box.WriteNodelist(nodelist);
                             box.WriteConfig(kHead + zoneRoute);
                           },
                       .status = limit.status,
                       .extra =
                           [](const Sandbox&, const Outcome& o) {
                             const std::size_t start = o.err.rfind("Error");
                             const std::string line = start == std::string::npos
                                                          ? ""
                                                          : o.err.substr(start);
                             EXPECT_NE(line.find("nl\\NODELIST.045 line 3"),
                                       std::string::npos)
                                 << line;
                           }});
    }
  }

  // ---- the console cannot be written ----
  {
    // 30,000 node lines: about 90 KB of block marks, more than the
    // console holds back, so writes fail in the middle of the walk.
    const Block block = HostBlock(30000);
    const auto setup = [block](Sandbox& box) {
      box.WriteNodelist(block.nodelist);
      box.WriteConfig(kHead + std::string(kHostRoute));
    };
    cases.push_back({.name = "StdoutClosed",
                     .setup = setup,
                     .routeFile = block.routes,
                     .how = How::kStdoutClosed});
    cases.push_back({.name = "StdoutPipeClosedAtOnce",
                     .setup = setup,
                     .routeFile = block.routes,
                     .how = How::kStdoutPipeClosed});
    cases.push_back({.name = "StdoutPipeReaderTakesOneByte",
                     .setup = setup,
                     .routeFile = block.routes,
                     .how = How::kStdoutPipeHeadOne});
  }

  // ---- route table capacity (error 9 at the 1001st route of one kind) ----
  {
    // Route i of each kind matches its own header line of the nodelist.
    std::string config = kHead;
    std::string nodelist;
    std::string routes;
    for (int i = 1; i <= 1000; ++i) {
      const std::string z = std::to_string(i);
      const std::string region = std::to_string(5000 + i);
      const std::string host = std::to_string(6000 + i);
      const std::string hub = std::to_string(7000 + i);
      config += "zoneroute," + z + ",1:1/" + z + "\r\n";
      config += "regioroute," + z + ":" + region + ",2:2/" + z + "\r\n";
      config += "hostroute," + z + ":" + host + ",3:3/" + z + "\r\n";
      config += "hubroute," + z + ":" + host + "/" + hub + ",4:4/" + z + "\r\n";
      nodelist += "Zone," + z + ",x\r\n,1,x\r\nRegion," + region +
                  ",x\r\n,2,x\r\n" + "Host," + host + ",x\r\n,3,x\r\nHub," +
                  hub + ",x\r\n,4,x\r\n";
      routes += " \r\nroute-to 1:1/" + z + ".0  " + z + ":0/0.* " + z + ":" +
                z + "/0.* " + z + ":" + z + "/1.*";
      routes += " \r\nroute-to 2:2/" + z + ".0  " + z + ":" + region + "/0.* " +
                z + ":" + region + "/2.*";
      routes += " \r\nroute-to 3:3/" + z + ".0  " + z + ":" + host + "/0.* " +
                z + ":" + host + "/3.*";
      routes += " \r\nroute-to 4:4/" + z + ".0  " + z + ":" + host + "/" + hub +
                ".* " + z + ":" + host + "/4.*";
    }
    cases.push_back({.name = "ThousandRoutesOfEachKind",
                     .setup =
                         [config, nodelist](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(config);
                         },
                     .routeFile = routes});
    cases.push_back({.name = "ThousandAndFirstHubRoute",
                     .setup =
                         [config, nodelist](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(config +
                                           "hubroute,1:6001/9999,4:4/9999\r\n");
                         },
                     .status = 9});
  }
  return cases;
}

// Test names and messages show a case by its name only.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public testing::TestWithParam<FaultCase> {};

// The diagnostics without the note at the normal end that says what was
// written ("Note: wrote 1 route lines with 4 patterns to ..."), which
// starts on a new line of its own and ends the run's output.
std::string WithoutWrittenNote(const std::string& err) {
  const std::size_t at = err.rfind("Note: wrote ");
  if (at == std::string::npos || (at != 0 && err[at - 1] != '\n') ||
      err.find('\n', at) != err.size() - 1) {
    return err;
  }
  // The line end that started the note's line.
  std::string rest = err.substr(0, at);
  if (rest == "\n" || rest.ends_with("\n\n")) rest.pop_back();
  return rest;
}

TEST_P(FaultTest, EndsAsTheTableSays) {
  const FaultCase& c = GetParam();
  if (!c.pending.empty()) GTEST_SKIP() << "pending: " << c.pending;
  // macOS, FreeBSD and Windows have no device that is always full.
  if (c.name == "RouteFileOnDevFull" && !netsift::Exists("/dev/full")) {
    GTEST_SKIP() << "this host has no /dev/full";
  }
#ifdef _WIN32
  if (!c.notOnWindows.empty()) GTEST_SKIP() << c.notOnWindows;
  if (const std::string why = WhyNotOnWindows(c.how); !why.empty()) {
    GTEST_SKIP() << why;
  }
#else
  std::optional<ProtectedSymlinks> rule;
  if (c.protectedSymlinks >= 0) {
    rule.emplace(c.protectedSymlinks);
    if (!rule->problem().empty()) GTEST_SKIP() << rule->problem();
  }
#endif
  Sandbox box;
  c.setup(box);
  if (!box.skip().empty()) GTEST_SKIP() << box.skip();
#ifndef _WIN32
  if (c.how == How::kUnprivileged || c.how == How::kUnprivilegedClosed) {
    const std::string problem = UnprivilegedRunProblem(box);
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
#endif

  const Outcome o = RunProgram(box, c.args, c.how, c.signal, c.midRun);
  if (o.status == 124)
    GTEST_SKIP() << "no mount namespace or bind mount allowed here";
  ASSERT_NE(o.status, 125) << "could not drop privileges";
  ASSERT_NE(o.status, 127) << "could not start " NETSIFT_BINARY;

  EXPECT_EQ(o.status, c.status) << Show(o.err) << " " << o.detail;
  // A run held mid-walk reached the point where the change or the signal
  // was to meet it.
  EXPECT_FALSE(o.missedMidWalk) << o.detail;
  if (!c.errHas.empty()) {
    EXPECT_NE(o.err.find(c.errHas), std::string::npos) << Show(o.err);
  } else if (c.errIn) {
    EXPECT_EQ(Show(o.err), Show(c.errIn(box)));
  } else if (c.err) {
    EXPECT_EQ(Show(c.status == 0 ? WithoutWrittenNote(o.err) : o.err),
              Show(*c.err));
  } else if (c.status == 0) {
    // Nothing but the note that sums up what was written.
    EXPECT_EQ(Show(WithoutWrittenNote(o.err)), "");
  } else {
    EXPECT_TRUE(EndsWithErrorLine(o.err, c.status)) << Show(o.err);
  }

  const std::string routes =
      c.routeFilePath.empty() ? c.routeFile : box.Read(c.routeFilePath);
  if (routes != c.routeFile) {
    ADD_FAILURE() << "route file\n  is " << Show(routes) << "\n  expected "
                  << Show(c.routeFile);
  }
  // The nodelist is only ever read.
  EXPECT_TRUE(box.Read("nl/NODELIST.045") == box.nodelist())
      << "the nodelist changed";
  if (!c.leftoverAllowed) {
    EXPECT_EQ(box.Entries("routes"), std::vector<std::string>{"route.cfg"});
  }
  if (c.extra) c.extra(box, o);
}

// The new route file reaches the disk before it takes the route file's
// name, and the folder after, so that a power failure leaves the old file
// or the new one, whole. Seen in the system calls the program makes.
TEST(DurableFlushTest, FileFlushedBeforeTheRenameAndTheFolderAfter) {
#ifdef _WIN32
  GTEST_SKIP() << "the order of the flushes is seen through strace: Linux only";
#endif
  if (std::system("command -v strace >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  Sandbox box;
  box.WriteNodelist("Zone,2,x\r\n,1,x\r\n");
  box.WriteConfig(kHead + std::string("zoneroute,2,1:1/1\r\n"));
  const std::string trace = box / ".trace";
  const std::string command =
      // LeakSanitizer, in a sanitizer build, cannot work under a tracer.
      "cd " + box.root() +
      " && ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -qq "
      "-o " +
      trace +
      " -e "
      "trace=fsync,fdatasync,fcntl,rename,renameat,renameat2,"
      "linkat " NETSIFT_BINARY " cfg.nsc >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    GTEST_SKIP() << "strace cannot trace here";
  std::vector<std::string> calls;
  std::istringstream lines(ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    for (const char* call : {"fsync(", "fdatasync(", "F_FULLFSYNC", "rename"}) {
      if (line.find(call) != std::string::npos) {
        calls.push_back(std::string(call).starts_with("rename") ? "rename"
                                                                : "flush");
        break;
      }
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"flush", "rename", "flush"}))
      << ReadFile(trace);
  EXPECT_EQ(box.Read("routes/route.cfg"),
            " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.*");
}

// ---- a route file that another program reads ----------------------------

constexpr char kHeldConfig[] =
    "nodelist,nl,NODELIST.045\r\noutput,routes\\route.cfg\r\n"
    "zoneroute,2,1:1/1\r\n";
constexpr char kHeldNodelist[] = "Zone,2,x\r\n,1,x\r\n,2,x\r\n";
constexpr char kHeldRoutes[] =
    " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/2.*";

#ifdef _WIN32
std::wstring WideOf(const std::string& path) {
  return std::wstring(path.begin(), path.end());  // the sandbox is ASCII
}

// The whole content of an open file, from its start.
std::string ContentOf(HANDLE file) {
  std::string content;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    content.append(buffer, got);
  }
  return content;
}

constexpr DWORD kShareRead = FILE_SHARE_READ;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A reader holds the route file during the whole run or lets go after a
// second, with each share mode that a mail processor or an editor uses.
// While it holds it without delete sharing the replacement waits for it, up
// to five seconds; with delete sharing the host replaces the file at once
// where it can (the reader keeps the old one), else the run waits as well.
// A reader that holds on longer is error 75, "in use by another program",
// and the old file stays.
TEST(HeldRouteFileTest, EveryShareModeOfAReader) {
  const struct {
    const char* name;
    DWORD share;
  } kShares[] = {{"read", kShareRead},
                 {"read|write", kShareReadWrite},
                 {"read|write|delete", kShareAll}};
  const struct {
    const char* name;
    DWORD heldMs;
  } kHolds[] = {{"let go after a second", 1000}, {"held throughout", 7000}};
  for (const auto& share : kShares) {
    for (const auto& hold : kHolds) {
      SCOPED_TRACE(std::string(share.name) + ", " + hold.name);
      Sandbox box;
      box.WriteNodelist(kHeldNodelist);
      box.WriteConfig(kHeldConfig);
      const bool replacedAtOnce =
          (share.share & FILE_SHARE_DELETE) != 0 &&
          netsift::ReplacesFilesHeldWithDeleteSharing(box.root());
      const HANDLE reader =
          CreateFileW(WideOf(box / "routes\\route.cfg").c_str(), GENERIC_READ,
                      share.share, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(reader, INVALID_HANDLE_VALUE);
      std::string readerSaw;
      std::thread letGo([reader, &readerSaw, ms = hold.heldMs] {
        Sleep(ms);
        readerSaw = ContentOf(reader);
        CloseHandle(reader);
      });
      const Outcome o = RunProgram(box, {"cfg.nsc"}, How::kNormal);
      letGo.join();
      const bool replaced = replacedAtOnce || hold.heldMs < 5000;
      if (replaced) {
        EXPECT_EQ(o.status, 0) << Show(o.err);
        EXPECT_EQ(Show(WithoutWrittenNote(o.err)), "");
        EXPECT_EQ(Show(box.Read("routes/route.cfg")), Show(kHeldRoutes));
      } else {
        EXPECT_EQ(o.status, 75);
        EXPECT_TRUE(EndsWithErrorLine(o.err, 75)) << Show(o.err);
        EXPECT_NE(o.err.find("in use by another program"), std::string::npos)
            << Show(o.err);
        EXPECT_EQ(Show(box.Read("routes/route.cfg")), Show(kOldRoutes));
      }
      // The reader read the file it opened, whole.
      EXPECT_EQ(Show(readerSaw), Show(kOldRoutes));
      EXPECT_EQ(box.Entries("routes"), std::vector<std::string>{"route.cfg"});
    }
  }
}
#endif  // _WIN32

// What a looping reader of the route file saw: how often it read the file
// whole, and every content that was neither the old file nor the new one
// ("" for a moment without the file).
struct ReaderSaw {
  int reads = 0;
  std::vector<std::string> wrong;
};

// One read of the looping reader.
enum class ReadOnce { kRead, kRefused, kMissing };
#ifdef _WIN32
ReadOnce ReadRouteFileOnce(const std::string& route, DWORD share,
                           std::string* seen) {
  const HANDLE file = CreateFileW(WideOf(route).c_str(), GENERIC_READ, share,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Refused while the run holds it for writing; but the name never goes.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? ReadOnce::kMissing
                                                  : ReadOnce::kRefused;
  }
  *seen = ContentOf(file);
  CloseHandle(file);
  return ReadOnce::kRead;
}
#else
ReadOnce ReadRouteFileOnce(const std::string& route, int /*share*/,
                           std::string* seen) {
  std::ifstream in(route, std::ios::binary);
  if (!in) return ReadOnce::kMissing;
  seen->assign(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
  return ReadOnce::kRead;
}
#endif

// Reads the route file over and over until Stop(). On POSIX the reader is
// a process of its own, as a mail processor is, so that the run is forked
// from a test process of one thread (a fork beside a looping thread hung
// for good under qemu-user); on Windows it is a thread that opens the file
// with the given share mode.
class LoopingReader {
 public:
#ifdef _WIN32
  LoopingReader(std::string route, DWORD share)
      : thread_([this, route = std::move(route), share] {
          while (!stop_.load()) Take(route, share, &saw_);
        }) {}

  ReaderSaw Stop() {
    stop_.store(true);
    thread_.join();
    return saw_;
  }
#else
  LoopingReader(const std::string& route, int share) {
    int stopPipe[2], resultPipe[2];
    if (pipe(stopPipe) != 0) return;
    if (pipe(resultPipe) != 0) {
      close(stopPipe[0]);
      close(stopPipe[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(stopPipe[1]);
      close(resultPipe[0]);
      ReaderSaw saw;
      struct pollfd stop = {stopPipe[0], POLLIN, 0};
      while (poll(&stop, 1, 0) == 0) Take(route, share, &saw);
      // The result: the number of reads, then each wrong content with its
      // length before it.
      std::string result = std::to_string(saw.reads) + "\n";
      for (const std::string& seen : saw.wrong) {
        result += std::to_string(seen.size()) + "\n" + seen;
      }
      WriteAll(resultPipe[1], result);
      _exit(0);
    }
    close(stopPipe[0]);
    close(resultPipe[1]);
    stopFd_ = stopPipe[1];
    resultFd_ = resultPipe[0];
  }

  ReaderSaw Stop() {
    ReaderSaw saw;
    if (pid_ <= 0) {
      saw.wrong.push_back("(the reader could not be started)");
      return saw;
    }
    close(stopFd_);
    std::string result;
    char buffer[1 << 16];
    ssize_t n;
    while ((n = read(resultFd_, buffer, sizeof buffer)) > 0) {
      result.append(buffer, static_cast<std::size_t>(n));
    }
    close(resultFd_);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::istringstream in(result);
    in >> saw.reads;
    in.get();
    std::size_t size;
    while (in >> size) {
      in.get();
      std::string seen(size, '\0');
      in.read(seen.data(), static_cast<std::streamsize>(size));
      saw.wrong.push_back(seen);
    }
    return saw;
  }

 private:
  static void WriteAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(fd, text.data() + at, text.size() - at);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }
#endif

 private:
  template <typename Share>
  static void Take(const std::string& route, Share share, ReaderSaw* saw) {
    std::string seen;
    const ReadOnce read = ReadRouteFileOnce(route, share, &seen);
    if (read == ReadOnce::kMissing) saw->wrong.push_back("");
    if (read != ReadOnce::kRead) return;
    ++saw->reads;
    if (seen != kOldRoutes && seen != kHeldRoutes) saw->wrong.push_back(seen);
  }

#ifdef _WIN32
  std::atomic<bool> stop_{false};
  ReaderSaw saw_;
  std::thread thread_;
#else
  pid_t pid_ = -1;
  int stopFd_ = -1;
  int resultFd_ = -1;
#endif
};

// A program that reads the route file over and over, as a mail processor
// that polls it may, while runs replace it: every run ends normally, and
// the reader only ever sees the old file or the new one, whole, never a
// missing file. On Windows the reader opens it in each share mode.
TEST(HeldRouteFileTest, ALoopingReaderSeesTheOldOrTheNewFile) {
#ifdef _WIN32
  const DWORD kReaderShares[] = {kShareRead, kShareReadWrite, kShareAll};
#else
  const int kReaderShares[] = {0};  // POSIX has no share modes
#endif
  for (const auto share : kReaderShares) {
    SCOPED_TRACE("share mode " + std::to_string(share));
    Sandbox box;
    box.WriteNodelist(kHeldNodelist);
    box.WriteConfig(kHeldConfig);
    const std::string route = box / "routes/route.cfg";
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      box.Write("routes/route.cfg", kOldRoutes);
      LoopingReader reader(route, share);
      const Outcome o = RunProgram(box, {"cfg.nsc"}, How::kNormal);
      const ReaderSaw saw = reader.Stop();
      EXPECT_EQ(o.status, 0) << Show(o.err);
      EXPECT_EQ(Show(box.Read("routes/route.cfg")), Show(kHeldRoutes));
      EXPECT_GT(saw.reads, 0);
      for (const std::string& seen : saw.wrong) {
        ADD_FAILURE() << "the reader saw "
                      << (seen.empty() ? "no file" : Show(seen));
      }
      EXPECT_EQ(box.Entries("routes"), std::vector<std::string>{"route.cfg"});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

}  // namespace
