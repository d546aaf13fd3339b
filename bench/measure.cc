// netsift_measure: runs one command and prints its wall-clock time and peak
// resident memory.
//
//   netsift_measure [--show-output] [--chdir DIR] -- COMMAND [ARGS...]
//
// Prints one line to standard output:
//   wall_s=0.123456 user_s=0.100000 sys_s=0.020000 maxrss_kb=3456 status=0
// The command's standard output and standard error go to /dev/null unless
// --show-output is given; its standard input is /dev/null. The exit status
// is the command's (128 + signal number when a signal ended it, 127 when it
// could not be started).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

double Seconds(const timespec& t) { return t.tv_sec + t.tv_nsec * 1e-9; }
double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; }

int Usage() {
  std::fprintf(stderr,
               "usage: netsift_measure [--show-output] [--chdir DIR] -- "
               "COMMAND [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool showOutput = false;
  const char* chdirTo = nullptr;
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--show-output") {
      showOutput = true;
    } else if (arg == "--chdir" && i + 1 < argc) {
      chdirTo = argv[++i];
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  char** command = argv + i;

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("netsift_measure: fork");
    return 127;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      if (!showOutput) {
        dup2(null, 1);
        dup2(null, 2);
      }
      if (null > 2) close(null);
    }
    if (chdirTo != nullptr && chdir(chdirTo) != 0) _exit(127);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("netsift_measure: wait4");
      return 127;
    }
  }
  timespec stop{};
  clock_gettime(CLOCK_MONOTONIC, &stop);

  int exitStatus = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : 127;
  // ru_maxrss is in kilobytes on Linux.
  std::printf("wall_s=%.6f user_s=%.6f sys_s=%.6f maxrss_kb=%ld status=%d\n",
              Seconds(stop) - Seconds(start), Seconds(usage.ru_utime),
              Seconds(usage.ru_stime), usage.ru_maxrss, exitStatus);
  std::fflush(stdout);
  return exitStatus;
}
