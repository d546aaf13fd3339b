// One whole run of the program, from the banner to the end.
#ifndef NETSIFT_RUN_RUN_H_
#define NETSIFT_RUN_RUN_H_

#include <string>
#include <string_view>

#include "base/console.h"
#include "platform/file_system.h"

namespace netsift {

// The program's arguments joined with single blanks.
std::string CommandTail(int argc, const char* const* argv);

// Runs the program on a command tail and returns its exit status: 0 after a
// normal end or the usage text, 1 after "Unable to find nodelist; aborting",
// the error number after an error stop. Never throws.
int RunNetsift(std::string_view commandTail, FileSystem* fs,
               ConsoleSink* output, ConsoleSink* diagnostics);

}  // namespace netsift

#endif  // NETSIFT_RUN_RUN_H_
