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
// normal end, the usage text or "--version", 2 after a normal end with one
// or more invalid configuration lines, 1 after "Unable to find nodelist;
// aborting", the error number after an error stop; after "--check CONFIG",
// 2 when a line was invalid or a route matched nothing.
// `workingDirectory` is named when a relative nodelist name finds nothing
// (empty: not known). Never throws.
int RunNetsift(std::string_view commandTail, FileSystem* fs,
               ConsoleSink* output, ConsoleSink* diagnostics,
               std::string_view workingDirectory = {});

}  // namespace netsift

#endif  // NETSIFT_RUN_RUN_H_
