// The process on a POSIX host: standard descriptors, signals, and the new
// route files that a signal removes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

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

void PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  signal(SIGPIPE, SIG_IGN);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = posix::EndBySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace netsift
