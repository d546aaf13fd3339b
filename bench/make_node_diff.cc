// netsift_make_node_diff: makes a week's pair from a generated nodelist for
// the difference benchmark.
//
//   netsift_make_node_diff SOURCE DIR [PERCENT]
//
// Reads the lines of SOURCE after its first and writes, in DIR:
// NODELIST.362 (those lines under a first line with their CRC), NODELIST.003
// (the list a week later: PERCENT of the lines, default 1, changed in place,
// spread evenly) and NODEDIFF.003 (the difference from the one to the
// other). CR LF line ends, byte 26 at the end of both lists. The CRCs are
// patched into the first lines at the end, so nothing is held in memory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

std::uint16_t Crc(std::uint16_t crc, const std::string& bytes) {
  for (unsigned char c : bytes) {
    crc ^= static_cast<std::uint16_t>(c << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021
                                                           : crc << 1);
    }
  }
  return crc;
}

// The first line with a CRC placeholder; the five digits are its last bytes
// before the CR LF.
std::string Header(const char* day) {
  return std::string(";A Benchmark Nodelist for Friday -- Day number ") + day +
         " : 00000";
}

void PatchCrc(std::fstream* file, std::size_t headerSize, std::uint16_t crc) {
  char digits[6];
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(crc));
  file->seekp(static_cast<std::streamoff>(headerSize - 5));
  file->write(digits, 5);
}

std::fstream Create(const std::string& path) {
  std::fstream file(
      path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("cannot write " + path);
  return file;
}

// Runs of copies and changes, written as commands when the run ends.
class DiffWriter {
 public:
  explicit DiffWriter(std::ostream* out) : out_(out) {}
  void Copy() {
    FlushChanges();
    ++copies_;
  }
  void Change(const std::string& line) {
    if (copies_ > 0) *out_ << 'C' << copies_ << "\r\n";
    copies_ = 0;
    added_ += line + "\r\n";
    ++changes_;
  }
  void Finish() {
    FlushChanges();
    if (copies_ > 0) *out_ << 'C' << copies_ << "\r\n";
    copies_ = 0;
  }

 private:
  void FlushChanges() {
    if (changes_ == 0) return;
    *out_ << 'D' << changes_ << "\r\nA" << changes_ << "\r\n" << added_;
    added_.clear();
    changes_ = 0;
  }
  std::ostream* out_;
  std::uint64_t copies_ = 0;
  std::uint64_t changes_ = 0;
  std::string added_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr,
                 "usage: netsift_make_node_diff SOURCE DIR [PERCENT]\n");
    return 2;
  }
  try {
    const double percent = argc == 4 ? std::atof(argv[3]) : 1.0;
    if (!(percent > 0 && percent <= 100)) throw std::runtime_error("PERCENT");
    const auto every = static_cast<std::uint64_t>(100.0 / percent);
    std::ifstream source(argv[1], std::ios::binary);
    if (!source)
      throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string dir = argv[2];
    std::fstream oldList = Create(dir + "/NODELIST.362");
    std::fstream newList = Create(dir + "/NODELIST.003");
    std::fstream diff = Create(dir + "/NODEDIFF.003");
    const std::string oldHeader = Header("362");
    const std::string newHeader = Header("003");
    oldList << oldHeader << "\r\n";
    newList << newHeader << "\r\n";
    // The difference's first line carries the old list's CRC, patched below
    // as the list's is.
    diff << oldHeader << "\r\nD1\r\nA1\r\n" << newHeader << "\r\n";
    DiffWriter writer(&diff);
    std::uint16_t oldCrc = 0;
    std::uint16_t newCrc = 0;
    std::string line;
    std::getline(source, line);  // the source's own first line
    for (std::uint64_t n = 1; std::getline(source, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '\x1a') break;
      line += "\r\n";
      oldList << line;
      oldCrc = Crc(oldCrc, line);
      line.resize(line.size() - 2);
      if (n % every == 0) {
        const std::string changed = line + ",CHG";
        writer.Change(changed);
        newList << changed << "\r\n";
        newCrc = Crc(newCrc, changed + "\r\n");
      } else {
        writer.Copy();
        newList << line << "\r\n";
        newCrc = Crc(newCrc, line + "\r\n");
      }
    }
    writer.Finish();
    oldList << '\x1a';
    newList << '\x1a';
    PatchCrc(&oldList, oldHeader.size(), oldCrc);
    PatchCrc(&diff, oldHeader.size(), oldCrc);
    // The new first line in the difference: after the old one and the
    // commands "D1" (drop the old first line) and "A1" (add the new one).
    PatchCrc(&diff, oldHeader.size() + 2 + 4 + 4 + newHeader.size(), newCrc);
    PatchCrc(&newList, newHeader.size(), newCrc);
    oldList.close();
    newList.close();
    diff.close();
    if (!oldList || !newList || !diff) throw std::runtime_error("write failed");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "netsift_make_node_diff: %s\n", e.what());
    return 1;
  }
  return 0;
}
