// Helpers for tests: expecting an error stop, and running a whole case on
// the in-memory file system.
#ifndef NETSIFT_TESTS_TESTING_H_
#define NETSIFT_TESTS_TESTING_H_

#include <functional>
#include <string>
#include <string_view>

#include "platform/fake_platform.h"

namespace netsift {

// Fails the test unless `body` ends with the error stop `number`.
void ExpectErrorStop(int number, const std::function<void()>& body);

// What a whole run on the fake file system left behind.
struct RunResult {
  int status = 0;
  std::string output;       // standard output, UTF-8
  std::string diagnostics;  // standard error, UTF-8
};

// `workingDirectory` is what the run names after a relative search found
// nothing, as main passes the process's own (empty: not known).
RunResult RunOnFake(std::string_view commandTail, FakeFileSystem* fs,
                    std::string_view workingDirectory = {});

// The text with "\r" and "\n" shown as "<CR>" and "<LF>", for messages.
std::string ShowLineEnds(std::string_view text);

}  // namespace netsift

#endif  // NETSIFT_TESTS_TESTING_H_
