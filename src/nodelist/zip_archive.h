// The weekly list as networks distribute it: a ZIP archive read in place,
// its member presented as the file the walk reads. Other kinds of archive
// and UTF-16 text are told by their first bytes.
#ifndef NETSIFT_NODELIST_ZIP_ARCHIVE_H_
#define NETSIFT_NODELIST_ZIP_ARCHIVE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace netsift {

// What a file is, by its first bytes.
enum class FileKind {
  kText,
  kZip,
  kArc,
  kArj,
  kLha,
  kRar,
  kSevenZip,
  kGzip,
  kUtf16,
};

// How many first bytes KindOfFile looks at.
inline constexpr std::size_t kKindBytes = 8;

// The kind of a file whose first bytes (at most kKindBytes; fewer when the
// file is shorter) are `first`.
FileKind KindOfFile(std::string_view first);

// True for the kinds of archive that the search counts: ZIP and the kinds
// that are refused by name.
bool IsArchiveKind(FileKind kind);

// "an ARJ archive", "UTF-16 text": for the cause of a refusal.
std::string_view KindName(FileKind kind);

// A name whose extension is one letter and two digits, as weekly archives
// are named: NODELIST.Z99 holds NODELIST.299.
bool IsArchiveName(std::string_view name);

// The member of a ZIP archive that the run reads, from its central
// directory.
struct ZipMember {
  std::string name;  // as the archive holds it
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeaderOffset = 0;
};

// Reads the archive `file` to its end (its first `consumed` bytes were read
// already) for its central directory and chooses the member: the one whose
// name, without folder and case, has the archive's name part and a numbered
// extension (the one ending in the archive's two digits first), else the
// only member. `dosName` names the archive in error messages.
// Stops: 72 for an archive damaged or cut short, 75 for a ZIP64, split or
// encrypted archive, a method other than stored and deflated, or no member
// to choose; a failed read with its number.
ZipMember ChooseZipMember(InputFile* file, std::uint64_t consumed,
                          std::string_view dosName);

// The bytes of `member`, read from `archive` (a fresh open of it): its
// local header is skipped to, the data inflated as they are read, and at
// their end the size and CRC-32 are checked. Identity and CheckUnchanged
// are those of the archive.
// Stops (in Read): 72 for damaged data, a failed read with its number.
std::unique_ptr<InputFile> OpenZipMember(std::unique_ptr<InputFile> archive,
                                         const ZipMember& member,
                                         std::string dosName);

// `file` with `first` (bytes already read from it) put back before the
// rest; `ended` when reading them reached its end.
std::unique_ptr<InputFile> WithBytesPutBack(std::unique_ptr<InputFile> file,
                                            std::string first, bool ended);

}  // namespace netsift

#endif  // NETSIFT_NODELIST_ZIP_ARCHIVE_H_
