// Where the nodelist walk stands: the current zone, net and node, and which
// kind of header the current line is.
#ifndef NETSIFT_NODELIST_NODELIST_CURSOR_H_
#define NETSIFT_NODELIST_NODELIST_CURSOR_H_

#include <cstdint>
#include <string>

namespace netsift {

struct NodelistCursor {
  std::string zone;
  std::string net;   // of the last Region or Host line, or the zone's number
  std::string node;  // of the last node, Hold, Down, Pvt or Hub line
  bool zoneLine = false;
  bool regionLine = false;
  bool hostLine = false;
  bool hubLine = false;
  // The number of the current line, counting every line from 1, comments
  // included.
  std::uint64_t lineNumber = 0;

  bool IsHeaderLine() const {
    return zoneLine || regionLine || hostLine || hubLine;
  }
  void ClearFlags() { zoneLine = regionLine = hostLine = hubLine = false; }
};

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_CURSOR_H_
