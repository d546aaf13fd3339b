// Runs the built program as a child process on POSIX and on Windows, with
// its standard output and error in files, for the tests on the binary.
#ifndef NETSIFT_TESTS_PROCESS_RUNNER_H_
#define NETSIFT_TESTS_PROCESS_RUNNER_H_

#include <string>
#include <vector>

namespace netsift {

struct ChildRun {
  std::string program;            // the path of the program to run
  std::vector<std::string> args;  // without the program's own name
  std::string workDir;            // the child's working directory
  std::string stdoutPath;         // created or emptied; "" leaves it closed
  std::string stderrPath;         // the same
};

// Runs the child to its end and returns its exit status; 128 plus the
// signal's number for a child that a signal ended (POSIX); -1 when it could
// not be started.
int RunChild(const ChildRun& run);

}  // namespace netsift

#endif  // NETSIFT_TESTS_PROCESS_RUNNER_H_
