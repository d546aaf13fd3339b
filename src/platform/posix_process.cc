// The process on a POSIX host: standard descriptors, signals, and the new
// route files that a signal removes.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/posix_internal.h"
#include "platform/process.h"

namespace netsift {

namespace posix {

namespace {

// One slot per new route file with a name. The handler only reads slots
// whose state is kReady, which is stored after the name is complete.
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kReady = 2;

struct Leftover {
  std::atomic<int> state{kFree};
  int dirFd = -1;
  char name[256] = {};
};

Leftover leftovers[8];
static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler reads the slots");

void RemoveLeftovers() {
  for (Leftover& slot : leftovers) {
    if (slot.state.load() == kReady) unlinkat(slot.dirFd, slot.name, 0);
  }
}

extern "C" void EndBySignal(int signal) {
  const int saved = errno;
  RemoveLeftovers();
  // The handler was reset to the default on entry; the signal is blocked
  // until the handler returns and then ends the process.
  raise(signal);
  errno = saved;
}

}  // namespace

int RememberLeftover(int dirFd, const std::string& name) {
  if (name.size() >= sizeof leftovers[0].name) return -1;
  for (int i = 0; i < static_cast<int>(std::size(leftovers)); ++i) {
    int expected = kFree;
    if (!leftovers[i].state.compare_exchange_strong(expected, kFilling)) {
      continue;
    }
    leftovers[i].dirFd = dirFd;
    std::memcpy(leftovers[i].name, name.c_str(), name.size() + 1);
    leftovers[i].state.store(kReady);
    return i;
  }
  return -1;
}

void ForgetLeftover(int slot) {
  if (slot >= 0) leftovers[slot].state.store(kFree);
}

}  // namespace posix

namespace {

// Keeps a closed standard descriptor busy, so that no file of the run gets
// its number and console text never lands in a file that is written: the
// null device, or where there is none (a bare container or chroot) the root
// directory, on which every write fails. True when `fd` is open afterwards.
bool OccupyStandardDescriptor(int fd) {
  if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return true;
  int opened = open("/dev/null", O_RDWR);
  if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
  if (opened < 0) return false;
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return fcntl(fd, F_GETFD) >= 0;
}

// Every signal whose default action ends the process. Those that the
// program raises itself on a fault (SIGSEGV and its kin) are in it too, so
// that even a crash leaves no new route file behind.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1,
                              SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPROF,
                              SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGSEGV,
                              SIGSYS,  SIGTRAP};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGLOST
  signals.push_back(SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
#endif
  return signals;
}

}  // namespace

bool PrepareProcess() {
  bool standardBusy = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (!OccupyStandardDescriptor(fd)) standardBusy = false;
  }
  signal(SIGPIPE, SIG_IGN);
  // A file size limit makes a write fail (EFBIG), which the run reports as
  // a full disk, instead of ending the process without a word.
  signal(SIGXFSZ, SIG_IGN);
  for (const int sig : EndingSignals()) {
    struct sigaction old;
    // A signal ignored at the start (nohup, a background job) stays
    // ignored; one that already has a handler (a sanitizer's) keeps it.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = posix::EndBySignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
  return standardBusy;
}

bool StartQuietThread(std::function<void()> fn, std::thread* thread) {
  // The new thread inherits the mask of the thread that starts it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  if (pthread_sigmask(SIG_BLOCK, &all, &before) != 0) return false;
  bool started = true;
  try {
    *thread = std::thread(std::move(fn));
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace netsift
