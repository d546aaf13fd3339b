// The run helpers of testing.h: an expected error stop and a whole run on
// the in-memory file system.
#include <gtest/gtest.h>

#include "base/error_stop.h"
#include "platform/fake_platform.h"
#include "run/run.h"
#include "testing.h"

namespace netsift {

// Turns a test body or a whole run into a result that a test can check. Both stop helpers catch
// only RunStop, so an exception of another type passes on to the caller, while a body that returns
// normally falls through to the failure below.
void ExpectErrorStop(int number, const std::function<void()>& body) {
  try {
    body();
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.number, number) << stop.message;
    return;
  }
  ADD_FAILURE() << "expected the error stop " << number;
}

std::string ErrorStopLine(int number, const std::function<void()>& body) {
  try {
    body();
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.number, number) << stop.message;
    return stop.message;
  }
  ADD_FAILURE() << "expected the error stop " << number;
  // ADD_FAILURE records the failure without leaving the function, so a value must still be
  // returned.
  return {};
}

RunResult RunOnFake(std::string_view commandTail, FakeFileSystem* fs,
                    std::string_view workingDirectory) {
  StringSink output;
  StringSink diagnostics;
  RunResult result;
  result.status =
      RunNetsift(commandTail, fs, &output, &diagnostics, workingDirectory);
  result.output = output.text;
  result.diagnostics = diagnostics.text;
  return result;
}

}  // namespace netsift
