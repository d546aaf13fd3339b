// The checks that a file name from the command line or the configuration
// passes before it is opened or searched.
#ifndef NETSIFT_TEXT_FILE_NAME_H_
#define NETSIFT_TEXT_FILE_NAME_H_

#include <string_view>

namespace netsift {

// True when the text holds a byte from 0 to 31, which no DOS file name
// could hold (a tab left at the end of a configuration line, say).
bool HoldsControlByte(std::string_view text);

// Ends the run with 64 unless the name can be opened: not empty, without
// "*", "?" and control bytes. An empty name's cause says which setting is
// missing when `missingSetting` names it ("the configuration has no output
// line").
// Stops: 64.
void StopIfBadNameToOpen(std::string_view dosName,
                         std::string_view missingSetting = {});

// Ends the run with 64 when a wildcard name to be searched holds a control
// byte.
// Stops: 64.
void StopIfBadNameToSearch(std::string_view dosPattern);

}  // namespace netsift

#endif  // NETSIFT_TEXT_FILE_NAME_H_
