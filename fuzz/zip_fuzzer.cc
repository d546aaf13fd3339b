// Fuzzes the reader of weekly ZIP archives: ChooseZipMember and the
// member's bytes through OpenZipMember, over the fake file system, read in
// pieces whose sizes come from the input. The first byte chooses how the
// rest is used: odd, the rest is the archive itself; even, the rest is
// packed into an archive (stored or deflated, by the byte's second bit)
// as the member NODELIST.299 beside another member.
//
// Properties:
// - nothing crashes, leaks or reads out of bounds, whatever the archive;
// - the only stops are 72 (damaged or cut short) and 75 (refused), each
//   with an "Error N" message;
// - a member read to its end has exactly the size and the CRC-32 of the
//   directory, by zlib's crc32 over the bytes handed out;
// - an archive made from the input gives back the input, byte for byte,
//   in pieces of any size; a cut of it holds to the properties above;
// - the member file never reads the archive after it reported its end.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "../tests/zip_maker.h"
#include "base/error_number.h"
#include "base/error_stop.h"
#include "fuzz_support.h"
#include "nodelist/zip_archive.h"
#include "platform/fake_platform.h"

namespace netsift::fuzz {
namespace {

struct Reading {
  int stop = 0;  // 0, or the number of the error stop
  std::string message;
  std::string bytes;
  ZipMember member;
};

Reading ReadArchive(const std::string& archive, std::uint32_t seed) {
  FakeFileSystem fs;
  fs.AddFile("NL/NODELIST.Z99", archive);
  Reading r;
  try {
    std::unique_ptr<InputFile> file;
    FUZZ_CHECK(fs.OpenForReading("NL/NODELIST.Z99", &file) == 0, "open");
    r.member = ChooseZipMember(file.get(), 0, "NL\\NODELIST.Z99");
    FUZZ_CHECK(fs.OpenForReading("NL/NODELIST.Z99", &file) == 0, "open");
    std::unique_ptr<InputFile> member =
        OpenZipMember(std::move(file), r.member, "NL\\NODELIST.Z99");
    std::string buffer(70000, '\0');
    for (int round = 0;; ++round) {
      // Pieces of 1 byte to 64 KiB, as the seed says.
      seed = seed * 1103515245u + 12345u;
      const std::size_t piece = 1 + (seed >> 8) % (round % 3 == 0 ? 16 : 65536);
      std::size_t count = 0;
      FUZZ_CHECK(member->Read(buffer.data(), piece, &count) == 0, "read");
      FUZZ_CHECK(count <= piece, "count");
      if (count == 0) break;
      r.bytes.append(buffer, 0, count);
    }
    FUZZ_CHECK(fs.ReadsAfterEnd() == 0, "a read after the end");
    // Read to its end: the size and the CRC-32 of the directory.
    FUZZ_CHECK(r.bytes.size() == r.member.size, "size");
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(r.bytes.data()),
                            static_cast<uInt>(r.bytes.size()));
    FUZZ_CHECK(crc == r.member.crc32, "crc32");
  } catch (const RunStop& stop) {
    r.stop = stop.number;
    r.message = stop.message;
    FUZZ_CHECK(stop.number == kIoError || stop.number == kFileAccess,
               stop.message);
    FUZZ_CHECK(
        stop.message.starts_with("Error " + std::to_string(stop.number) + ": "),
        stop.message);
  }
  return r;
}

}  // namespace
}  // namespace netsift::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace netsift;        // NOLINT(google-build-using-namespace)
  using namespace netsift::fuzz;  // NOLINT(google-build-using-namespace)
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::uint32_t seed = size * 2654435761u + data[0];
  if ((data[0] & 1) != 0) {
    ReadArchive(rest, seed);
    return 0;
  }
  const bool deflate = (data[0] & 2) != 0;
  const std::string archive = testing::MakeZip(
      {{"README.TXT", "read me\r\n", true}, {"NODELIST.299", rest, deflate}});
  const Reading r = ReadArchive(archive, seed);
  FUZZ_CHECK(r.stop == 0, r.message);
  FUZZ_CHECK(r.member.name == "NODELIST.299", r.member.name);
  FUZZ_CHECK(r.bytes == rest, "the member's bytes differ");
  // Cut anywhere, the archive stops, or (when the member's own bytes look
  // like an end record there) reads what its directory says.
  ReadArchive(archive.substr(0, seed % archive.size()), seed);
  return 0;
}
