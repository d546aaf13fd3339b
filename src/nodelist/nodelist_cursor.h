// Where the nodelist walk stands: the current zone, net and node, and which
// kind of header the current line is.
#ifndef NETSIFT_NODELIST_NODELIST_CURSOR_H_
#define NETSIFT_NODELIST_NODELIST_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace netsift {

// One number text of the cursor. Nodelist numbers are short, so they are
// kept in place; a longer text (a line may hold anything) goes to the heap.
// Assigning is on the path of every nodelist line, hence the care.
class CursorText {
 public:
  CursorText() = default;
  CursorText(const CursorText& other) { *this = other.view(); }
  CursorText& operator=(const CursorText& other) { return *this = other.view(); }

  CursorText& operator=(std::string_view text) {
    size_ = text.size();
    if (size_ <= kInline) {
      CopyShort(text.data(), size_, inline_);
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

 private:
  static constexpr std::size_t kInline = 32;

  // Copies up to 32 bytes with a few fixed-size moves instead of a call.
  static void CopyShort(const char* from, std::size_t size, char* to) {
    if (size >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size >= 2) {
      std::memcpy(to, from, 2);
      std::memcpy(to + size - 2, from + size - 2, 2);
    } else if (size == 1) {
      to[0] = from[0];
    }
  }

  std::size_t size_ = 0;
  char inline_[kInline];
  std::string long_;
};

struct NodelistCursor {
  CursorText zone;
  CursorText net;   // of the last Region or Host line, or the zone's number
  CursorText node;  // of the last node, Hold, Down, Pvt or Hub line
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
