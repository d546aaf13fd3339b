/*
 * Tells kinds of files by their first bytes and reads one member of a ZIP archive as if it were a
 * plain file. That takes two passes: the first keeps the archive's tail, parses the central
 * directory in it and picks a member; the second, on a fresh open, skips to that member and
 * decodes it. The sizes and CRC-32 from the directory travel between the passes in ZipMember, and
 * the decoded bytes are held against them. A small wrapper replays bytes already taken from a
 * file, so that it can still be read whole. Damage and unsupported features end in ErrorStop.
 */
#include "nodelist/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_number.h"
#include "base/error_stop.h"

namespace netsift {
namespace {

// The end of the archive kept while it is read for its directory: the end
// record with the longest comment, and a directory of many members.
constexpr std::size_t kTailSize = 256 * 1024;
constexpr std::size_t kReadSize = 64 * 1024;

// Signatures as Get32 reads them, low byte first: the bytes 50 4B 03 04 in the file give
// 0x04034b50.
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
// The sizes of the fixed parts only; names, extra fields and comments of variable length follow
// them.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// A bit of the flags field, not a method number like the two above; it is tested with a mask.
constexpr std::uint16_t kEncrypted = 1;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The casts to unsigned char keep a byte of 0x80 or more from being sign-extended over the other
// half.
std::uint16_t Get16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t Get32(const char* p) {
  return static_cast<std::uint32_t>(Get16(p)) |
         static_cast<std::uint32_t>(Get16(p + 2)) << 16;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char FoldAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualWithoutCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldAscii(x) == FoldAscii(y);
         });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "NODELIST" of "NODELIST.Z99" or "NL/NODELIST.299".
std::string_view NamePart(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return name.substr(0, name.find('.'));
}

// Cuts at the first dot after the last slash, as NamePart does, so the two never overlap:
// "NL/A.B.299" gives "B.299", which no three-character test accepts. Without a dot the result is
// empty.
std::string_view ExtensionOf(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? std::string_view()
                                       : name.substr(dot + 1);
}

// Being noreturn, this and Refused let the parsing code go on after a failed check without an else
// branch: what follows may rely on the condition.
[[noreturn]] void Damaged(std::string_view what, std::string_view dosName) {
  ErrorStop(kIoError, "archive damaged: " + std::string(what), dosName);
}

[[noreturn]] void Refused(std::string_view what, std::string_view dosName) {
  ErrorStop(kFileAccess, std::string(what), dosName);
}

// Hands out first_ and then the file's remaining bytes. Identity, size and change check are the
// file's own, since the replayed bytes belong to it.
class PutBackFile final : public InputFile {
 public:
  PutBackFile(std::unique_ptr<InputFile> file, std::string first, bool ended)
      : file_(std::move(file)), first_(std::move(first)), ended_(ended) {}

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    // One call never mixes the two sources, so a read may return less than was asked for: 8 bytes
    // put back and a capacity of 5 give 5, then 3, and only then is the file read.
    if (given_ < first_.size()) {
      *count = std::min(capacity, first_.size() - given_);
      std::memcpy(buffer, first_.data() + given_, *count);
      given_ += *count;
      return 0;
    }
    // A file that reported its end is not read again.
    if (ended_) {
      *count = 0;
      return 0;
    }
    return file_->Read(buffer, capacity, count);
  }
  FileIdentity Identity() const override { return file_->Identity(); }
  std::uint64_t KnownSize() const override { return file_->KnownSize(); }
  HostResult CheckUnchanged() override { return file_->CheckUnchanged(); }

 private:
  std::unique_ptr<InputFile> file_;
  const std::string first_;
  const bool ended_;
  std::size_t given_ = 0;
};

// The member's bytes as they are read: stored ones copied, deflated ones
// inflated a buffer at a time, so that memory stays flat.
class ZipMemberFile final : public InputFile {
 public:
  // Reads nothing yet. The archive must stand at its first byte, because Start counts
  // localHeaderOffset from there.
  ZipMemberFile(std::unique_ptr<InputFile> archive, ZipMember member,
                std::string dosName)
      : archive_(std::move(archive)),
        member_(std::move(member)),
        dosName_(std::move(dosName)),
        input_(new char[kReadSize]) {}
  ~ZipMemberFile() override {
    // Only a stream that inflateInit2 has set up may be ended; a stored member, or one never read,
    // has none.
    if (inflating_) inflateEnd(&stream_);
  }
  // The state that zlib allocates points back to its z_stream, so the object must not be copied.
  ZipMemberFile(const ZipMemberFile&) = delete;
  ZipMemberFile& operator=(const ZipMemberFile&) = delete;

  HostResult Read(char* buffer, std::size_t capacity,
                  std::size_t* count) override {
    *count = 0;
    // Comes before the test of finished_, because Start itself finishes an empty stored member.
    if (!started_) Start();
    if (finished_ || capacity == 0) return 0;
    // Keeps the capacity within zlib's 32-bit avail_out; a larger buffer is just filled in part.
    capacity = std::min<std::size_t>(capacity, 1u << 30);
    if (member_.method == kStored) {
      // The read is bounded by what is left of the member, so the headers that follow it in the
      // archive are never handed out.
      const std::uint64_t left = member_.compressedSize - taken_;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
      std::size_t got = 0;
      if (want > 0) {
        got = ReadArchive(buffer, want);
        if (got == 0) Damaged("it ends inside " + member_.name, dosName_);
      }
      taken_ += got;
      // Account must run before Finish, which compares the totals it keeps. A wrong size or
      // checksum therefore stops the run in the very call that would have returned the last bytes.
      Account(buffer, got);
      *count = got;
      if (taken_ == member_.compressedSize) Finish();
      return 0;
    }
    stream_.next_out = reinterpret_cast<Bytef*>(buffer);
    stream_.avail_out = static_cast<uInt>(capacity);
    // Repeats until at least one byte comes out. Input can be consumed without any output, and
    // returning a count of 0 then would look like the end of the file.
    while (stream_.avail_out == capacity) {
      const std::uint64_t left = member_.compressedSize - taken_;
      // Refills only when inflate has used up the buffer, since new data overwrite it from the
      // start.
      if (stream_.avail_in == 0 && left > 0) {
        const std::size_t got = ReadArchive(
            input_.get(),
            static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, left)));
        if (got == 0) Damaged("it ends inside " + member_.name, dosName_);
        taken_ += got;
        stream_.next_in = reinterpret_cast<Bytef*>(input_.get());
        stream_.avail_in = static_cast<uInt>(got);
      }
      // With all input taken, inflate may still hold output for a small
      // buffer; only when it makes no progress are the data cut short.
      const int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_MEM_ERROR) ErrorStop(kOutOfMemory, "out of memory");
      if (result == Z_STREAM_END) {
        // Nothing of the member may be left over.
        if (stream_.avail_in != 0 || taken_ != member_.compressedSize) {
          Damaged(member_.name + " is not as long as its directory says",
                  dosName_);
        }
        *count = capacity - stream_.avail_out;
        Account(buffer, *count);
        Finish();
        return 0;
      }
      // Z_BUF_ERROR by itself means only that no progress was possible with the present input. It
      // is fatal once the member's compressed bytes are all used and nothing came out.
      if (result == Z_BUF_ERROR && stream_.avail_in == 0 &&
          taken_ == member_.compressedSize && stream_.avail_out == capacity) {
        Damaged(member_.name + " ends too early", dosName_);
      }
      // What remains here, such as Z_DATA_ERROR or a request for a preset dictionary, cannot be
      // continued from.
      if (result != Z_OK && result != Z_BUF_ERROR) {
        Damaged("the data of " + member_.name + " cannot be inflated",
                dosName_);
      }
    }
    *count = capacity - stream_.avail_out;
    Account(buffer, *count);
    return 0;
  }

  FileIdentity Identity() const override { return archive_->Identity(); }
  // The size the directory states, which the reads hold the member to.
  std::uint64_t KnownSize() const override {
    // An archive that reports 0 makes the member report 0 as well, even though the directory
    // states a size.
    return archive_->KnownSize() > 0 ? member_.size : 0;
  }
  HostResult CheckUnchanged() override { return archive_->CheckUnchanged(); }

 private:
  // Reads up to `size` bytes of the archive; 0 at its end.
  std::size_t ReadArchive(char* buffer, std::size_t size) {
    std::size_t count = 0;
    StopIfError(archive_->Read(buffer, size, &count), dosName_);
    return count;
  }

  // Skips to the member's local header and past it.
  void Start() {
    started_ = true;
    // The offset is reached by reading and discarding: 150000 bytes go as 65536, 65536 and 18928.
    // input_ serves as scratch space, which is possible only because inflate holds no input yet.
    std::uint64_t skip = member_.localHeaderOffset;
    while (skip > 0) {
      const std::size_t got = ReadArchive(
          input_.get(),
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, skip)));
      if (got == 0) Damaged("it ends before " + member_.name, dosName_);
      skip -= got;
    }
    char header[kLocalHeaderSize] = {};
    std::size_t have = 0;
    // A read may return fewer bytes than asked, so the header is gathered piece by piece.
    while (have < sizeof header) {
      const std::size_t got = ReadArchive(header + have, sizeof header - have);
      if (got == 0) Damaged("it ends before " + member_.name, dosName_);
      have += got;
    }
    if (Get32(header) != kLocalHeader) {
      Damaged("no member header where the directory puts " + member_.name,
              dosName_);
    }
    // The name and extra field lengths come from the local header, not the directory, as the two
    // extra fields may differ in length. A name of 12 and an extra field of 28 bytes put the data
    // 40 bytes further on.
    std::uint64_t rest = std::uint64_t{Get16(header + 26)} + Get16(header + 28);
    while (rest > 0) {
      const std::size_t got = ReadArchive(
          input_.get(),
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, rest)));
      if (got == 0) Damaged("it ends inside " + member_.name, dosName_);
      rest -= got;
    }
    if (member_.method == kDeflated) {
      stream_ = z_stream{};
      // Raw deflate data, as ZIP stores them.
      if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) {
        ErrorStop(kOutOfMemory, "out of memory");
      }
      // Set only after inflateInit2 has succeeded, as the destructor goes by it.
      inflating_ = true;
    }
    // An empty stored member has no data to read, so its size and CRC-32 are checked here. An
    // empty deflated one still has to bring its end-of-stream code and goes through inflate.
    if (member_.compressedSize == 0 && member_.method == kStored) Finish();
  }

  // Takes every decoded byte once and in order, as the CRC-32 depends on the order. Checking the
  // total at each piece stops a member that inflates beyond its stated size early, not only at its
  // end.
  void Account(const char* data, std::size_t size) {
    produced_ += size;
    if (produced_ > member_.size) {
      Damaged(member_.name + " is longer than its directory says", dosName_);
    }
    // crc32 takes an unsigned int length.
    while (size > 0) {
      const auto piece = static_cast<uInt>(
          std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
      crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), piece);
      data += piece;
      size -= piece;
    }
  }

  // Called once all data are out. Setting finished_ makes later reads return a count of 0 without
  // touching the archive.
  void Finish() {
    finished_ = true;
    if (produced_ != member_.size) {
      Damaged(member_.name + " is shorter than its directory says", dosName_);
    }
    if (crc_ != member_.crc32) {
      Damaged("the CRC-32 of " + member_.name + " does not match", dosName_);
    }
  }

  std::unique_ptr<InputFile> archive_;
  const ZipMember member_;
  const std::string dosName_;
  // stream_.next_in points into this buffer between calls of Read, so its contents must survive
  // from one call to the next.
  std::unique_ptr<char[]> input_;
  z_stream stream_{};
  bool inflating_ = false;
  bool started_ = false;
  bool finished_ = false;
  std::uint64_t taken_ = 0;     // compressed bytes read
  std::uint64_t produced_ = 0;  // bytes handed out
  // 0 is the value a CRC-32 starts from in zlib, and what an empty member must have.
  uLong crc_ = 0;
};

// A directory entry while the choice is made; the flags are needed only for the encryption test
// and do not go into ZipMember.
struct Entry {
  std::string name;
  std::uint16_t flags = 0;
  ZipMember member;
};

// The member to read: the list of the archive's own name, the one whose
// day number ends in the archive's two digits first; else the only one.
const Entry* ChooseEntry(const std::vector<Entry>& entries,
                         std::string_view archiveName) {
  const std::string_view namePart = NamePart(archiveName);
  // Drops the first character of the extension: "Z99" gives "99". The min keeps substr in range
  // when there is no extension. "ZIP" gives "IP", which no numbered extension ends with, so the
  // first numbered member is taken.
  const std::string_view digits =
      ExtensionOf(archiveName)
          .substr(std::min<std::size_t>(1, ExtensionOf(archiveName).size()));
  const Entry* chosen = nullptr;
  for (const Entry& entry : entries) {
    const std::string_view extension = ExtensionOf(entry.name);
    if (!EqualWithoutCase(NamePart(entry.name), namePart) ||
        extension.size() != 3 ||
        !std::all_of(extension.begin(), extension.end(), IsDigit)) {
      continue;
    }
    // With NODELIST.Z99 holding NODELIST.292 and NODELIST.299, the first is only remembered and
    // the second is returned at once.
    if (extension.ends_with(digits) && !digits.empty()) return &entry;
    if (chosen == nullptr) chosen = &entry;
  }
  if (chosen != nullptr) return chosen;
  // Nothing bears the archive's name, so a lone member is accepted under any name. Names ending in
  // '/' are folders and do not count; no file or several give nullptr.
  std::size_t files = 0;
  for (const Entry& entry : entries) {
    if (!entry.name.ends_with('/')) {
      chosen = &entry;
      ++files;
    }
  }
  return files == 1 ? chosen : nullptr;
}

}  // namespace

// The tests run in order and the first match wins. One that needs more bytes than `first` holds
// fails, so a short or empty file falls through to kText.
FileKind KindOfFile(std::string_view first) {
  auto starts = [first](std::string_view magic) {
    return first.starts_with(magic);
  };
  if (starts(std::string_view("PK\x03\x04", 4))) return FileKind::kZip;
  if (starts("\xFF\xFE") || starts("\xFE\xFF")) return FileKind::kUtf16;
  if (starts("\x1F\x8B")) return FileKind::kGzip;
  if (starts("\x60\xEA")) return FileKind::kArj;
  if (starts("Rar!\x1A\x07")) return FileKind::kRar;
  if (starts("7z\xBC\xAF\x27\x1C")) return FileKind::kSevenZip;
  // LHA: "-lh5-" and its kin after the header's size and checksum.
  if (first.size() >= 7 && first[2] == '-' && first[3] == 'l' &&
      (first[4] == 'h' || first[4] == 'z') && first[6] == '-') {
    return FileKind::kLha;
  }
  // ARC: byte 26, a method number and the first member's name. (A text
  // file that begins with byte 26 is empty, and has no such bytes after.)
  if (first.size() >= 3 && first[0] == '\x1A' && first[1] >= 1 &&
      first[1] <= 20 && first[2] > ' ' && first[2] < '\x7F') {
    return FileKind::kArc;
  }
  return FileKind::kText;
}

// Defined by exclusion: a kind added to FileKind counts as an archive unless it is named here.
bool IsArchiveKind(FileKind kind) {
  return kind != FileKind::kText && kind != FileKind::kUtf16;
}

std::string_view KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kZip:
      return "a ZIP archive";
    case FileKind::kArc:
      return "an ARC archive";
    case FileKind::kArj:
      return "an ARJ archive";
    case FileKind::kLha:
      return "an LHA archive";
    case FileKind::kRar:
      return "a RAR archive";
    case FileKind::kSevenZip:
      return "a 7-Zip archive";
    case FileKind::kGzip:
      return "a gzip file";
    case FileKind::kUtf16:
      return "UTF-16 text";
    case FileKind::kText:
      break;
  }
  return "text";
}

// "NODELIST.Z99" passes, while "NODELIST.299" and "NODELIST.ZIP" do not.
bool IsArchiveName(std::string_view name) {
  const std::string_view extension = ExtensionOf(name);
  return extension.size() == 3 &&
         ((extension[0] >= 'A' && extension[0] <= 'Z') ||
          (extension[0] >= 'a' && extension[0] <= 'z')) &&
         IsDigit(extension[1]) && IsDigit(extension[2]);
}

ZipMember ChooseZipMember(InputFile* file, std::uint64_t consumed,
                          std::string_view dosName) {
  // The archive is read to its end; at least its last kTailSize bytes are
  // kept.
  std::vector<char> tail;
  std::size_t kept = 0;
  // Counts from the start of the file, including bytes read before this call, because the
  // directory's offsets do so too. With 8 consumed and 300000 read here, size is 300008 and
  // tailStart 8.
  std::uint64_t size = consumed;
  for (;;) {
    // Each read needs kReadSize free bytes. The buffer grows to 64, 192, 448 and 512 KiB; after
    // that its last 256 KiB move to the front. Source and target can overlap, hence memmove.
    if (kept + kReadSize > tail.size()) {
      if (tail.size() < 2 * kTailSize) {
        tail.resize(std::min(2 * kTailSize, 2 * tail.size() + kReadSize));
      } else {
        std::memmove(tail.data(), tail.data() + kept - kTailSize, kTailSize);
        kept = kTailSize;
      }
    }
    std::size_t count = 0;
    StopIfError(file->Read(tail.data() + kept, kReadSize, &count), dosName);
    if (count == 0) break;
    size += count;
    kept += count;
  }
  tail.resize(kept);
  const std::uint64_t tailStart = size - tail.size();
  // The end record, found from the end (a comment may follow it).
  std::size_t end = std::string_view::npos;
  if (tail.size() >= kEndRecordSize) {
    // `at` is unsigned, so the loop has to break at 0 before the decrement would wrap it.
    for (std::size_t at = tail.size() - kEndRecordSize;; --at) {
      // The signature could also occur inside the comment, so the record's comment length must
      // reach exactly to the end of the file.
      if (Get32(tail.data() + at) == kEndRecord &&
          at + kEndRecordSize + Get16(tail.data() + at + 20) == tail.size()) {
        end = at;
        break;
      }
      // A comment has at most 65535 bytes, so the record cannot begin more than 65557 bytes before
      // the end.
      if (at == 0 || tail.size() - at > kEndRecordSize + 0xFFFF) break;
    }
  }
  if (end == std::string_view::npos) {
    Damaged("its directory is missing (the file may be cut short)", dosName);
  }
  const char* record = tail.data() + end;
  // The ZIP64 locator takes the 20 bytes right before the end record.
  if (end >= 20 && Get32(record - 20) == kZip64Locator) {
    Refused("a ZIP64 archive, which netsift does not read; unpack it", dosName);
  }
  const std::uint16_t disk = Get16(record + 4);
  const std::uint16_t directoryDisk = Get16(record + 6);
  const std::uint16_t entriesHere = Get16(record + 8);
  const std::uint16_t entriesAll = Get16(record + 10);
  const std::uint32_t directorySize = Get32(record + 12);
  const std::uint32_t directoryOffset = Get32(record + 16);
  // ZIP64 archives put these all-ones values where the real number does not fit.
  if (entriesAll == 0xFFFF || directorySize == 0xFFFFFFFF ||
      directoryOffset == 0xFFFFFFFF) {
    Refused("a ZIP64 archive, which netsift does not read; unpack it", dosName);
  }
  if (disk != 0 || directoryDisk != 0 || entriesHere != entriesAll) {
    Refused("an archive split over several files; unpack it", dosName);
  }
  const std::uint64_t endOffset = tailStart + end;
  // Added in 64 bits, as two 32-bit values could wrap. Together with the next test this places the
  // whole directory inside `tail`, so the parsing below can index it.
  if (std::uint64_t{directoryOffset} + directorySize > endOffset) {
    Damaged("its directory lies outside the file", dosName);
  }
  if (directoryOffset < tailStart) {
    Refused("an archive whose directory is too large to read", dosName);
  }
  std::vector<Entry> entries;
  // From file offset to index in `tail`: a directory at 260000 with tailStart 200000 begins at
  // index 60000.
  std::size_t at = static_cast<std::size_t>(directoryOffset - tailStart);
  const std::size_t directoryEnd = at + directorySize;
  for (std::uint16_t i = 0; i < entriesAll; ++i) {
    // `at` never passes directoryEnd, because an entry's full length is checked before `at`
    // advances; the unsigned difference therefore cannot wrap.
    if (directoryEnd - at < kCentralHeaderSize ||
        Get32(tail.data() + at) != kCentralHeader) {
      Damaged("its directory is broken", dosName);
    }
    const char* h = tail.data() + at;
    const std::size_t nameLength = Get16(h + 28);
    // An entry is its fixed part, name, extra field and comment: a 12-byte name with 36 extra
    // bytes and no comment makes 46 + 12 + 36 = 94, the distance to the next entry.
    const std::size_t length =
        kCentralHeaderSize + nameLength + Get16(h + 30) + Get16(h + 32);
    if (directoryEnd - at < length) Damaged("its directory is broken", dosName);
    Entry entry;
    entry.name.assign(h + kCentralHeaderSize, nameLength);
    entry.flags = Get16(h + 8);
    entry.member.name = entry.name;
    entry.member.method = Get16(h + 10);
    entry.member.crc32 = Get32(h + 16);
    entry.member.compressedSize = Get32(h + 20);
    entry.member.size = Get32(h + 24);
    entry.member.localHeaderOffset = Get32(h + 42);
    // Tested for each entry, so one ZIP64 member refuses the archive even if another would be
    // chosen.
    if (entry.member.compressedSize == 0xFFFFFFFF ||
        entry.member.size == 0xFFFFFFFF ||
        entry.member.localHeaderOffset == 0xFFFFFFFF) {
      Refused("a ZIP64 archive, which netsift does not read; unpack it",
              dosName);
    }
    entries.push_back(std::move(entry));
    at += length;
  }
  // The pointer leads into `entries`, which must not change while it is used; the member is
  // returned as a copy.
  const Entry* chosen = ChooseEntry(entries, dosName);
  if (chosen == nullptr) {
    Refused("an archive without the list: no member " +
                std::string(NamePart(dosName)) +
                ".nnn and more than one member",
            dosName);
  }
  if ((chosen->flags & kEncrypted) != 0) {
    Refused("an encrypted archive member, " + chosen->name +
                ", which netsift does not read",
            dosName);
  }
  if (chosen->member.method != kStored && chosen->member.method != kDeflated) {
    Refused("an archive member packed by method " +
                std::to_string(chosen->member.method) + ", " + chosen->name +
                ", which netsift does not read; unpack it",
            dosName);
  }
  // A coarse bound, since the local header's own length is not counted; Start and Read find data
  // that end too soon. Both terms are 64 bits wide, so the sum does not wrap.
  if (chosen->member.localHeaderOffset + chosen->member.compressedSize >
      directoryOffset) {
    Damaged("the data of " + chosen->name + " lie outside the file", dosName);
  }
  // Stored data are copied as they are, so Read can count by compressedSize and Finish by size
  // only if the two agree.
  if (chosen->member.method == kStored &&
      chosen->member.compressedSize != chosen->member.size) {
    Damaged("the sizes of " + chosen->name + " differ", dosName);
  }
  return chosen->member;
}

// Opening cannot fail on the archive's contents: a bad header or bad data show at the first Read
// or later.
std::unique_ptr<InputFile> OpenZipMember(std::unique_ptr<InputFile> archive,
                                         const ZipMember& member,
                                         std::string dosName) {
  return std::make_unique<ZipMemberFile>(std::move(archive), member,
                                         std::move(dosName));
}

std::unique_ptr<InputFile> WithBytesPutBack(std::unique_ptr<InputFile> file,
                                            std::string first, bool ended) {
  return std::make_unique<PutBackFile>(std::move(file), std::move(first),
                                       ended);
}

}  // namespace netsift
