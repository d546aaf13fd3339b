// Small ZIP archives for the tests and the fuzzer's seeds, made here with
// zlib's deflate: stored and deflated members, and the flaws the reader
// must catch.
#ifndef NETSIFT_TESTS_ZIP_MAKER_H_
#define NETSIFT_TESTS_ZIP_MAKER_H_

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace netsift::testing {

struct ZipEntryToMake {
  std::string name;
  std::string data;
  bool deflate = true;
  std::uint16_t flags = 0;   // 1: encrypted
  std::uint16_t method = 0;  // when not 0: written as this method
  std::uint32_t crcXor = 0;  // spoils the CRC-32 in the directory
};

inline void Put16(std::string* out, unsigned value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void Put32(std::string* out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

inline std::string RawDeflate(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, data.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// An archive of `entries` in order, with its directory and end record.
inline std::string MakeZip(const std::vector<ZipEntryToMake>& entries,
                           const std::string& comment = "") {
  std::string archive;
  std::string directory;
  for (const ZipEntryToMake& e : entries) {
    const std::string packed = e.deflate ? RawDeflate(e.data) : e.data;
    const std::uint16_t method = e.method != 0 ? e.method : (e.deflate ? 8 : 0);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
              static_cast<uInt>(e.data.size())) ^
        e.crcXor);
    const auto offset = static_cast<std::uint32_t>(archive.size());
    auto header = [&](std::string* out, bool central) {
      Put32(out, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(out, 20);  // made by
      Put16(out, 20);               // needed
      Put16(out, e.flags);
      Put16(out, method);
      Put16(out, 0);       // time
      Put16(out, 0x5C94);  // date
      Put32(out, crc);
      Put32(out, static_cast<std::uint32_t>(packed.size()));
      Put32(out, static_cast<std::uint32_t>(e.data.size()));
      Put16(out, static_cast<unsigned>(e.name.size()));
      Put16(out, 0);  // extra
      if (central) {
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, offset);
      }
      out->append(e.name);
    };
    header(&archive, false);
    archive += packed;
    header(&directory, true);
  }
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(&archive, 0x06054b50);
  Put16(&archive, 0);
  Put16(&archive, 0);
  Put16(&archive, static_cast<unsigned>(entries.size()));
  Put16(&archive, static_cast<unsigned>(entries.size()));
  Put32(&archive, static_cast<std::uint32_t>(directory.size()));
  Put32(&archive, directoryOffset);
  Put16(&archive, static_cast<unsigned>(comment.size()));
  archive += comment;
  return archive;
}

}  // namespace netsift::testing

#endif  // NETSIFT_TESTS_ZIP_MAKER_H_
