/*
 * Turns a bad file name into a stop of the run; the check for opening builds on the one for
 * searching.
 */
#include "text/file_name.h"

#include <string>

#include "base/error_number.h"
#include "base/error_stop.h"
#include "platform/dos_path.h"

namespace netsift {

bool HoldsControlByte(std::string_view text) {
  for (char c : text) {
    // Where char is signed, byte 0x84 is -124 and would count as a control byte without the cast.
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

void StopIfBadNameToOpen(std::string_view dosName,
                         std::string_view missingSetting) {
  if (dosName.empty() && !missingSetting.empty()) {
    ErrorStop(kBadFileName, std::string(CauseOf(kBadFileName)) + ": " +
                                std::string(missingSetting));
  }
  // An empty name without a setting passes here and is left to CheckNameToOpen.
  StopIfBadNameToSearch(dosName);
  StopIfError(CheckNameToOpen(dosName), dosName);
}

void StopIfBadNameToSearch(std::string_view dosPattern) {
  if (HoldsControlByte(dosPattern)) {
    ErrorStop(kBadFileName, CauseOf(kBadFileName), dosPattern);
  }
}

}  // namespace netsift
