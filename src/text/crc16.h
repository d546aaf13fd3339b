// The CRC-16 that a distributed nodelist carries in its first line:
// polynomial 0x1021, start 0, most significant bit first, no final XOR
// (CRC-16/XMODEM).
#ifndef NETSIFT_TEXT_CRC16_H_
#define NETSIFT_TEXT_CRC16_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace netsift {

// The CRC one bit at a time, as the polynomial defines it: the yardstick for
// the fast forms.
std::uint16_t Crc16Bitwise(std::uint16_t crc, const char* data,
                           std::size_t size);

// The same CRC eight bytes a step through tables: the portable form.
std::uint16_t Crc16Sliced(std::uint16_t crc, const char* data,
                          std::size_t size);

// The same CRC by the fastest means of the processor: carry-less multiply
// folding where there is one, else Crc16Sliced.
std::uint16_t Crc16(std::uint16_t crc, const char* data, std::size_t size);

// The nodelist's own CRC, computed from the bytes as they are read: over
// every byte after the first line's end up to, not including, the byte 26
// that ends the file, or to the file's end. Every line end counts as CR LF,
// whether the file holds CR LF, a lone CR or a lone LF, so that a list whose
// line ends were converted on the way still checks.
class NodelistCrc {
 public:
  // The next bytes of the file, in order. Bytes after a byte 26 are not
  // looked at.
  void Feed(const char* data, std::size_t size);

  // The file has no more bytes.
  void End();

  // True once byte 26 or the end was seen: value() is then the CRC.
  bool complete() const { return phase_ == Phase::kDone; }
  std::uint16_t value() const { return crc_; }

  // The first line as far as it was read (without its line end); at most
  // its first 32768 bytes.
  std::string_view firstLine() const { return firstLine_; }

 private:
  enum class Phase { kFirstLine, kAfterFirstCr, kBody, kDone };

  // The bytes after the first line; true when byte 26 ended them.
  bool FeedBody(const char* data, std::size_t size);
  // The same, a byte or a run of plain bytes at a time.
  bool FeedRun(const char* data, std::size_t size);

  Phase phase_ = Phase::kFirstLine;
  std::uint16_t crc_ = 0;
  // The byte before was a CR: whether an LF follows decides whether one
  // is counted for it.
  bool pendingCr_ = false;
  std::string firstLine_;
};

// The CRC that a nodelist's first line states: ":", blanks and five decimal
// digits at its end (blanks after them allowed). False when it states none
// (a segment, a list made by hand). A number above 65535 is stated too.
bool StatedCrc(std::string_view firstLine, std::uint32_t* crc);

// "00587": the five digits as a first line writes them.
std::string CrcText(std::uint32_t crc);

}  // namespace netsift

#endif  // NETSIFT_TEXT_CRC16_H_
