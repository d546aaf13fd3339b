#include "testing.h"

#include <gtest/gtest.h>

#include "base/error_stop.h"
#include "run/run.h"

namespace netsift {

void ExpectErrorStop(int number, const std::function<void()>& body) {
  try {
    body();
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.number, number) << stop.message;
    return;
  }
  ADD_FAILURE() << "expected the error stop " << number;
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

std::string ShowLineEnds(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\r') {
      shown += "<CR>";
    } else if (c == '\n') {
      shown += "<LF>";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace netsift
