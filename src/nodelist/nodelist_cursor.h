// Where the nodelist walk stands: the current zone, net and node, and which
// kind of header the current line is.
#ifndef NETSIFT_NODELIST_NODELIST_CURSOR_H_
#define NETSIFT_NODELIST_NODELIST_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/byte_masks.h"
#include "base/copy_bytes.h"

namespace netsift {

// One number text of the cursor. Nodelist numbers are short, so they are
// kept in place; a longer text (a line may hold anything) goes to the heap.
// Assigning is on the path of every nodelist line, hence the care.
class CursorText {
 public:
  static constexpr std::size_t kNodeNumberDigits = 5;

  CursorText() = default;
  CursorText(const CursorText& other) { *this = other.view(); }
  CursorText& operator=(const CursorText& other) {
    if (this != &other) *this = other.view();
    return *this;
  }

  CursorText& operator=(std::string_view text) {
    size_ = text.size();
    if (size_ <= kInline) {
      CopyBytes(inline_, text.data(), size_);
    } else {
      long_.assign(text);
    }
    return *this;
  }

  std::string_view view() const {
    return std::string_view(size_ <= kInline ? inline_ : long_.data(), size_);
  }
  operator std::string_view() const { return view(); }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // True when the text is one to five decimal digits, as every node number
  // of a real nodelist is; looks at them all at once.
  bool IsNodeNumber() const {
    if (size_ - 1 >= kNodeNumberDigits) return false;  // also for size 0
    const unsigned wanted = (1u << size_) - 1;
    return (DigitMask16(inline_) & wanted) == wanted;
  }

 private:
  static constexpr std::size_t kInline = 32;

  std::size_t size_ = 0;
  char inline_[kInline] = {};
  std::string long_;
};

// Which header the current line is, if any.
enum class HeaderKind : std::uint8_t { kNone, kZone, kRegion, kHost, kHub };

struct NodelistCursor {
  CursorText zone;
  CursorText net;   // of the last Region or Host line, or the zone's number
  CursorText node;  // of the last node, Hold, Down, Pvt or Hub line
  HeaderKind header = HeaderKind::kNone;
  // The number of the current line, counting every line from 1, comments
  // included: the walk takes it from its reader.
  std::uint64_t lineNumber = 0;

  bool IsHeaderLine() const { return header != HeaderKind::kNone; }
};

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_CURSOR_H_
