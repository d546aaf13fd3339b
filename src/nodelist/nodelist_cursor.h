// Where the nodelist walk stands: the current zone, net and node, and which
// kind of header the current line is.
#ifndef NETSIFT_NODELIST_NODELIST_CURSOR_H_
#define NETSIFT_NODELIST_NODELIST_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/copy_bytes.h"

namespace netsift {

// One number text of the cursor. Nodelist numbers are short, so they are
// kept in place; a longer text (a line may hold anything) goes to the heap.
// Assigning is on the path of every nodelist line, hence the care.
class CursorText {
 public:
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

  // True when the text is one to sixteen decimal digits, as nearly every
  // node number is; looks at them all at once.
  bool IsShortNumber() const {
#if defined(__SSE2__)
    if (size_ == 0 || size_ > 16) return false;
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(inline_));
    // A digit d gives d - '0' <= 9; every other byte, taken without sign,
    // gives more.
    const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit =
        _mm_cmpeq_epi8(_mm_max_epu8(offset, _mm_set1_epi8(9)), _mm_set1_epi8(9));
    const unsigned digits = static_cast<unsigned>(_mm_movemask_epi8(digit));
    const unsigned wanted = (1u << size_) - 1;
    return (digits & wanted) == wanted;
#else
    if (size_ == 0 || size_ > 16) return false;
    for (std::size_t i = 0; i < size_; ++i) {
      if (inline_[i] < '0' || inline_[i] > '9') return false;
    }
    return true;
#endif
  }

 private:
  static constexpr std::size_t kInline = 32;

  std::size_t size_ = 0;
  char inline_[kInline] = {};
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
    return zoneLine | regionLine | hostLine | hubLine;
  }
  void ClearFlags() { zoneLine = regionLine = hostLine = hubLine = false; }
};

}  // namespace netsift

#endif  // NETSIFT_NODELIST_NODELIST_CURSOR_H_
