// A console sink that collects its bytes in a string, for tests and
// fuzzers: the console's output as the host would have shown it.
#ifndef NETSIFT_BASE_STRING_SINK_H_
#define NETSIFT_BASE_STRING_SINK_H_

#include <cstddef>
#include <string>

#include "base/console.h"

namespace netsift {

class StringSink final : public ConsoleSink {
 public:
  void Write(const char* data, std::size_t size) override {
    text.append(data, size);
  }
  void Flush() override { ++flushes; }
  std::string text;
  int flushes = 0;
};

}  // namespace netsift

#endif  // NETSIFT_BASE_STRING_SINK_H_
