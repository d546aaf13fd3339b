// Fuzzes a whole run in memory. The input is split at its first NUL byte
// into a configuration and a nodelist. The configuration is prefixed with
// lines that name the nodelist NL\NODELIST.045 and the route file ROUTE.CFG
// on the fake file system (the fuzzed lines may still name others).
//
// Properties:
// - the exit status is 0, 1, 2 or one of the program's error numbers, and
//   the console says why: "Unable to find nodelist; aborting" for 1, a line
//   beginning with "Error N" for N; a normal end is 2 exactly when the
//   configuration had an invalid line, else 0;
// - after a failed run every file is as it was before and no file was
//   added; after a normal end only the route file changed;
// - the old route file is replaced, kept around the run's block or refused
//   (75, nothing written) as a model of the marker and guard rules written
//   here says: marker lines case-blind and blank-tolerant, named blocks,
//   the block's line ends from its begin line, a file of another's only
//   through a block, route-to never over markers or another format's file;
// - the route file is empty or a sequence of " " CR LF + route line; each
//   route line is the verb ("nrm" exactly when the configuration says mcm),
//   " ", the via of the last route whose target the header matched, " ",
//   the header's own patterns (their texts equal that configured target),
//   and node patterns " zone:net/node.*" of the header's zone and net whose
//   node field is one to five decimal digits;
// - every stored route has a target whose compared parts (but for an
//   empty zone of a region, net or hub target) and a via whose zone, net,
//   node and point are one to five decimal digits, so every route line is
//   made of digits, separators and ".*";
// - the run is run again with a last "format", "flavour" and
//   "patterns,nodes" line for each format (the flavour taken from the
//   input): the route-to file is the one of the run (or of its model), and
//   the hpt, Squish and SBBSecho files are the comment line and exactly the
//   vias and patterns of that route-to file, in its order, every number in
//   its plain form, each pattern in its first block only (while its net
//   is among the last 64 that wrote patterns), a block left
//   without patterns written as no line, wrapped before the 80th byte,
//   between the lines kept around the markers of the old file; their
//   console is the route-to run's;
// - without "nested", the route file and the skipped-node messages are
//   exactly those of a small model of the walk written here from the
//   walk's rules; once both files
//   are open the run ends with 0, or with the 6 or 15 that the model
//   expects at the same line, or, when the nodelist's first line states a
//   CRC that the text after it does not have (every line end counted as
//   CR LF), with 72 (2 under crc,note; nothing under crc,off);
// - no file stays open, and no file is read after it reported its end;
// - reading the files in small pieces gives the same run;
// - the console output is valid UTF-8 and no screen line exceeds 80
//   columns.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/error_stop.h"
#include "config/config_reader.h"
#include "config/route_table.h"
#include "config/run_config.h"
#include "fuzz_support.h"
#include "nodelist/zip_archive.h"
#include "platform/fake_platform.h"
#include "routes/route_activation.h"
#include "run/run.h"
#include "text/net_address.h"

namespace netsift::fuzz {
namespace {

constexpr char kConfigPrefix[] =
    "nodelist,NL,NODELIST.045\r\noutput,ROUTE.CFG\r\n";
// Empty: every format replaces it whole.
constexpr char kOldRoutes[] = "";
// Route files that a configured "output" line may name: with markers
// around old lines, with begin lines only, with named blocks and markers
// in other cases and blanks, lines of the operator's alone, and a file
// that this program wrote in hpt form.
constexpr char kMarkedRoutes[] =
    "; own\r\n# netsift begin\r\nold\n# netsift end\nlink 1\r\n"
    "; netsift begin\nold\r\n; netsift end\r\nlast";
constexpr char kNoEndRoutes[] = "# netsift begin\r\n; netsift begin";
constexpr char kBlockRoutes[] =
    "; own\r\n;NETSIFT Begin fsx\r\nold\r\n# netsift  end FSX\r\n"
    "\t; netsift begin \nold\n;netsift end\n# netsiftbegin\n"
    "# netsift begin other\nlast";
constexpr char kForeignRoutes[] = "Send Crash 1:1/1\r\nRoute 1:1/2 2:*\r\n";
constexpr char kHptRoutes[] =
    "# Route lines written by netsift from OTHER\\NODELIST.123; do not "
    "edit.\nroute normal 1:1/1 1:1/2.*\n";

// The files on the fake before the run, by host path.
std::map<std::string, std::string> SeedFiles(const std::string& config,
                                             const std::string& nodelist) {
  return {
      {"CFG.NSC", config},
      {"ROUTE.CFG", kOldRoutes},
      {"NL/NODELIST.045", nodelist},
      {"NL/NODELIST.ZIP", "PK zip"},
      {"NL/NODELIST.100", "Zone,3,x\r\n,1\r\n"},
      {"MARKED.CFG", kMarkedRoutes},
      {"NOEND.CFG", kNoEndRoutes},
      {"BLOCKS.CFG", kBlockRoutes},
      {"FOREIGN.CFG", kForeignRoutes},
      {"HPT.CFG", kHptRoutes},
  };
}

// Hands every opened input file out in small pieces.
class ChunkingFileSystem final : public FileSystem {
 public:
  explicit ChunkingFileSystem(FakeFileSystem* inner, std::uint32_t seed)
      : inner_(inner), seed_(seed) {}
  HostResult OpenForReading(const std::string& hostPath,
                            std::unique_ptr<InputFile>* file) override {
    const HostResult result = inner_->OpenForReading(hostPath, file);
    if (result.ok()) {
      *file = std::make_unique<ChunkedInputFile>(std::move(*file), seed_++);
    }
    return result;
  }
  HostResult OpenForWriting(const std::string& hostPath,
                            const RouteFileUse& use,
                            std::unique_ptr<OutputFile>* file) override {
    return inner_->OpenForWriting(hostPath, use, file);
  }
  bool Exists(const std::string& hostPath) override {
    return inner_->Exists(hostPath);
  }
  bool IsRegularFile(const std::string& hostPath) override {
    return inner_->IsRegularFile(hostPath);
  }
  HostResult ListDirectory(const std::string& hostDir,
                           std::vector<DirectoryEntry>* entries) override {
    return inner_->ListDirectory(hostDir, entries);
  }

 private:
  FakeFileSystem* const inner_;
  std::uint32_t seed_;
};

struct Outcome {
  int status = 0;
  std::string output;
  std::string diagnostics;
  std::string screen;
  std::vector<std::string> log;
  std::string committed;  // host path of the route file written, if any
  std::string committedContent;
  std::map<std::string, std::string> files;  // every file after the run
  std::set<std::string> entries;  // every name listed in ".", "NL" and "/"
};

// The file a path names on the fake, stated as rewrite rules on the path
// with a slash before and after it, applied until none applies: "//" is
// "/", "/./" is "/", "/NAME/../" is "/" for a NAME other than "..", and an
// absolute path's "/../" at its start is "/" (the root is its own parent).
// What stays, without the outer slashes, is the key: "." for nothing left
// of a relative path, "/" for an absolute one.
std::string FileKeyOf(const std::string& path) {
  const bool absolute = path.starts_with('/');
  std::string t = "/" + path + "/";
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t p = t.find("//"); p != std::string::npos;
         p = t.find("//")) {
      t.erase(p, 1);
      changed = true;
    }
    for (std::size_t p = t.find("/./"); p != std::string::npos;
         p = t.find("/./")) {
      t.erase(p, 2);
      changed = true;
    }
    if (absolute && t.starts_with("/../")) {
      t.erase(0, 3);
      changed = true;
    }
    for (std::size_t p = t.find("/../", 1); p != std::string::npos;
         p = t.find("/../", p + 1)) {
      const std::size_t name = t.rfind('/', p - 1);
      if (t.compare(name + 1, p - name - 1, "..") == 0) continue;
      t.erase(name, p + 3 - name);
      changed = true;
      break;
    }
  }
  const std::string inner =
      t.size() <= 2 ? std::string() : t.substr(1, t.size() - 2);
  if (absolute) return "/" + inner;
  return inner.empty() ? "." : inner;
}

void ListTree(FakeFileSystem& fs, const std::string& dir,
              std::set<std::string>* entries, int depth) {
  std::vector<DirectoryEntry> listed;
  if (fs.ListDirectory(dir, &listed) != 0) return;
  for (const DirectoryEntry& e : listed) {
    const std::string path = dir == "."   ? e.name
                             : dir == "/" ? "/" + e.name
                                          : dir + "/" + e.name;
    entries->insert(path);
    if (e.isDirectory && depth < 4) ListTree(fs, path, entries, depth + 1);
  }
}

Outcome RunOnce(const std::map<std::string, std::string>& seed, bool chunked,
                std::uint32_t chunkSeed) {
  FakeFileSystem fake;
  for (const auto& [path, content] : seed) fake.AddFile(path, content);
  Outcome o;
  ScreenSink output(&o.screen);
  ScreenSink diagnostics(&o.screen);
  ChunkingFileSystem chunking(&fake, chunkSeed);
  FileSystem* fs = chunked ? static_cast<FileSystem*>(&chunking) : &fake;
  o.status = RunNetsift("CFG.NSC", fs, &output, &diagnostics);
  o.output = output.text;
  o.diagnostics = diagnostics.text;
  o.log = fake.Log();
  for (const std::string& line : o.log) {
    if (line.starts_with("commit ")) o.committed = FileKeyOf(line.substr(7));
  }
  FUZZ_CHECK(fake.OpenFileCount() == 0,
             std::to_string(fake.OpenFileCount()) + " files still open");
  FUZZ_CHECK(fake.ReadsAfterEnd() == 0, "a read after the end of a file");
  // Read by its name: a name such as ".." lies outside what the listings
  // below reach (the fake takes a leading ".." as a plain name).
  if (!o.committed.empty()) o.committedContent = fake.ContentOf(o.committed);
  ListTree(fake, ".", &o.entries, 0);
  ListTree(fake, "/", &o.entries, 0);
  for (const std::string& path : o.entries) {
    if (fake.HasFile(path)) o.files[path] = fake.ContentOf(path);
  }
  return o;
}

bool IsProgramError(int status) {
  switch (status) {
    case kInvalidArgument:
    case kOverflow:
    case kOutOfMemory:
    case kIndexOutOfRange:
    case kTextTooLong:
    case kBadFileNumber:
    case kFileNotFound:
    case kBadFileMode:
    case kFileAlreadyOpen:
    case kDiskFull:
    case kReadPastEnd:
    case kBadFileName:
    case kTooManyFiles:
    case kDeviceUnavailable:
    case kPermissionDenied:
    case kDiskNotReady:
    case kIoError:
    case kFileAccess:
    case kPathNotFound:
      return true;
    default:
      return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A node number that a route pattern may carry: one to five digits.
bool IsNodeNumberModel(std::string_view node) {
  return !node.empty() && node.size() <= 5 &&
         std::all_of(node.begin(), node.end(), IsDigit);
}

// A stored target or via part as a route line shows it.
bool IsStoredPart(const AddressField& field) {
  return IsNodeNumberModel(TrimmedField(field));
}

void CheckStoredRoutes(const RouteTables& tables) {
  const RouteKind kinds[] = {RouteKind::kZone, RouteKind::kRegion,
                             RouteKind::kHost, RouteKind::kHub};
  for (RouteKind kind : kinds) {
    const RouteTable& table = tables.Of(kind);
    for (std::size_t i = 1; i <= table.count && i <= kRoutesPerKind; ++i) {
      const RouteEntry& e = table.slots[i];
      FUZZ_CHECK(IsStoredPart(e.via.zone) && IsStoredPart(e.via.net) &&
                     IsStoredPart(e.via.node) && IsStoredPart(e.via.point),
                 "via " + FormatNetAddress(e.via, 1));
      // A list older than zones routes its regions and nets with no zone.
      bool target =
          IsStoredPart(e.target.zone) ||
          (kind != RouteKind::kZone && TrimmedField(e.target.zone).empty());
      if (kind != RouteKind::kZone)
        target = target && IsStoredPart(e.target.net);
      if (kind == RouteKind::kHub)
        target = target && IsStoredPart(e.target.node);
      FUZZ_CHECK(target, "target " + FormatNetAddress(e.target, 1));
    }
  }
}

// What the walk must write, from the walk's rules alone: the
// scanner's cursor, the route lookups (the last matching route's via), the
// route lines and the skipped unsafe node numbers. Uses only the record's
// FormatNetAddress and TrimmedField from the program (the text fuzzer checks
// those).
struct WalkModel {
  int stop = 0;
  std::string routes;
  std::vector<std::uint64_t> skippedLines;
};

// The nodelist's CRC as its first line states it, written out plainly:
// CRC-16 (0x1021, from 0) over the lines after the first, each ended by
// CR LF, up to byte 26. Returns -1 when the first line states none (":",
// blanks, five digits and blanks at its end).
long StatedCrcOf(std::string_view firstLine) {
  std::string_view t = firstLine;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
    t.remove_suffix(1);
  if (t.size() < 6) return -1;
  long value = 0;
  for (char c : t.substr(t.size() - 5)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  t.remove_suffix(5);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
    t.remove_suffix(1);
  return !t.empty() && t.back() == ':' ? value : -1;
}

long ComputedCrcOf(std::string_view nodelist) {
  const std::vector<std::string_view> lines = LinesOf(nodelist);
  unsigned crc = 0;
  auto add = [&crc](unsigned char byte) {
    crc ^= static_cast<unsigned>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? ((crc << 1) ^ 0x1021) & 0xFFFF
                                : (crc << 1) & 0xFFFF;
    }
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    for (char c : lines[i]) add(static_cast<unsigned char>(c));
    // The last line counts its line end only when the file has one.
    const std::size_t end =
        static_cast<std::size_t>(lines[i].data() - nodelist.data()) +
        lines[i].size();
    if (i + 1 < lines.size() ||
        (end < nodelist.size() && nodelist[end] != '\x1a')) {
      add('\r');
      add('\n');
    }
  }
  return crc;
}

WalkModel ModelWalk(std::string_view nodelist, const RouteTables& tables,
                    bool mcm) {
  WalkModel m;
  const std::string verb = mcm ? "nrm" : "route-to";
  std::string zone;
  std::string net;
  std::string node;
  std::string prefix;
  bool active = false;
  NetAddress via{};
  std::uint64_t lineNumber = 0;
  for (std::string_view line : LinesOf(nodelist)) {
    ++lineNumber;
    if (line.size() > 32750) {
      m.stop = kTextTooLong;
      return m;
    }
    if (!line.empty() && line[0] == ';') continue;
    const std::vector<std::string_view> fields = FieldsOf(line);
    const std::string_view second = fields.size() >= 2 ? fields[1] : "";
    // Taking the second field of a line with more than 255 fields stops.
    const auto takeSecond = [&]() {
      if (fields.size() > 255) {
        m.stop = kOverflow;
        return false;
      }
      return true;
    };
    int header = -1;  // the RouteKind of a header line
    if (!line.empty() && line[0] == ',') {
      if (!takeSecond()) return m;
      node = second;
    } else {
      const std::string keyword = AsciiLower(fields[0]);
      if (keyword == "hub") {
        if (!takeSecond()) return m;
        node = second;
        header = static_cast<int>(RouteKind::kHub);
      } else if (keyword == "hold" || keyword == "down" || keyword == "pvt") {
        if (!takeSecond()) return m;
        node = second;
      } else if (keyword == "zone") {
        if (!takeSecond()) return m;
        zone = second;
        net = zone;
        node = "0";
        header = static_cast<int>(RouteKind::kZone);
      } else if (keyword == "region" || keyword == "host") {
        if (!takeSecond()) return m;
        net = second;
        node = "0";
        header = static_cast<int>(keyword == "host" ? RouteKind::kHost
                                                    : RouteKind::kRegion);
      }
    }
    if (header >= 0) {
      active = false;
      const auto kind = static_cast<RouteKind>(header);
      const RouteTable& table = tables.Of(kind);
      for (std::size_t i = 1; i <= table.count && i <= kRoutesPerKind; ++i) {
        const NetAddress& t = table.slots[i].target;
        bool match = TrimmedField(t.zone) == zone;
        if (kind != RouteKind::kZone)
          match = match && TrimmedField(t.net) == net;
        if (kind == RouteKind::kHub)
          match = match && TrimmedField(t.node) == node;
        if (match) {
          active = true;
          via = table.slots[i].via;
        }
      }
    }
    if (!active) continue;
    if (header >= 0) {
      m.routes += " \r\n" + verb + " " + FormatNetAddress(via, 1) + " ";
      if (header == static_cast<int>(RouteKind::kZone)) {
        m.routes += " " + zone + ":0/0.*";
      }
      prefix = " " + zone + ":" + net + "/";
    } else if (!IsNodeNumberModel(node)) {
      m.skippedLines.push_back(lineNumber);
      continue;
    }
    m.routes += prefix + node + ".*";
  }
  return m;
}

// The line numbers of the skipped-node messages on the console, in order:
// the lines that begin with the message.
std::vector<std::uint64_t> SkippedLinesShown(std::string_view diagnostics) {
  constexpr std::string_view kText =
      "Skipped unsafe node number in nodelist line ";
  std::vector<std::uint64_t> lines;
  for (std::size_t p = diagnostics.find(kText); p != std::string_view::npos;
       p = diagnostics.find(kText, p + 1)) {
    // Not the text inside an echoed configuration line.
    if (p != 0 && diagnostics[p - 1] != '\n') continue;
    std::size_t q = p + kText.size();
    std::uint64_t n = 0;
    while (q < diagnostics.size() && diagnostics[q] >= '0' &&
           diagnostics[q] <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(diagnostics[q++] - '0');
    }
    lines.push_back(n);
  }
  return lines;
}

// One way a route line may begin: its verb, via and header patterns, and
// the text that starts each of its node patterns.
struct LineStart {
  std::string head;    // verb " " via " " header patterns
  std::string prefix;  // " zone:net/"
};

// For every route kind and every target key, the route that a header line
// with that key takes: the last one of that key (route activation keeps the
// via of the last match).
std::vector<LineStart> LineStartsOf(const RouteTables& tables, bool mcm) {
  const std::string verb = mcm ? "nrm" : "route-to";
  std::vector<LineStart> starts;
  const RouteKind kinds[] = {RouteKind::kZone, RouteKind::kRegion,
                             RouteKind::kHost, RouteKind::kHub};
  for (RouteKind kind : kinds) {
    const RouteTable& table = tables.Of(kind);
    std::map<std::string, std::size_t> lastOfKey;
    for (std::size_t i = 1; i <= table.count && i <= kRoutesPerKind; ++i) {
      const NetAddress& t = table.slots[i].target;
      std::string key(TrimmedField(t.zone));
      key += '\0';
      if (kind != RouteKind::kZone) {
        key += TrimmedField(t.net);
        key += '\0';
      }
      if (kind == RouteKind::kHub) key += TrimmedField(t.node);
      lastOfKey[key] = i;
    }
    for (const auto& [key, slot] : lastOfKey) {
      const RouteEntry& e = table.slots[slot];
      const std::string zone(TrimmedField(e.target.zone));
      const std::string net(TrimmedField(e.target.net));
      const std::string node(TrimmedField(e.target.node));
      LineStart s;
      s.head = verb + " " + FormatNetAddress(e.via, 1) + " ";
      switch (kind) {
        case RouteKind::kZone:
          s.head += " " + zone + ":0/0.* " + zone + ":" + zone + "/0.*";
          s.prefix = " " + zone + ":" + zone + "/";
          break;
        case RouteKind::kRegion:
        case RouteKind::kHost:
          s.head += " " + zone + ":" + net + "/0.*";
          s.prefix = " " + zone + ":" + net + "/";
          break;
        case RouteKind::kHub:
          s.head += " " + zone + ":" + net + "/" + node + ".*";
          s.prefix = " " + zone + ":" + net + "/";
          break;
      }
      starts.push_back(std::move(s));
    }
  }
  return starts;
}

// True when `rest` is a sequence of node patterns `prefix` node ".*" whose
// node is one to five digits.
bool AreNodePatterns(std::string_view rest, const std::string& prefix) {
  while (!rest.empty()) {
    if (!rest.starts_with(prefix)) return false;
    rest.remove_prefix(prefix.size());
    std::size_t n = 0;
    while (n < rest.size() && IsDigit(rest[n])) ++n;
    if (n == 0 || n > 5 || !rest.substr(n).starts_with(".*")) return false;
    rest.remove_prefix(n + 2);
  }
  return true;
}

void CheckRouteFile(std::string_view content, const RouteTables& tables,
                    bool mcm) {
  if (content.empty()) return;
  FUZZ_CHECK(content.starts_with(" \r\n"), Show(content));
  content.remove_prefix(3);
  // Configured texts hold no CR or LF (they end configuration lines) and
  // node fields hold no control byte, so CR LF appears only in separators.
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t crlf = content.find("\r\n");
    if (crlf == std::string_view::npos) {
      lines.push_back(content);
      break;
    }
    std::string_view line = content.substr(0, crlf);
    FUZZ_CHECK(line.ends_with(' '), Show(line));
    line.remove_suffix(1);
    lines.push_back(line);
    content.remove_prefix(crlf + 2);
  }
  const std::vector<LineStart> starts = LineStartsOf(tables, mcm);
  for (std::string_view line : lines) {
    FUZZ_CHECK(line.ends_with(".*"), Show(line));
    bool valid = false;
    for (const LineStart& s : starts) {
      if (line.starts_with(s.head) &&
          AreNodePatterns(line.substr(s.head.size()), s.prefix)) {
        valid = true;
        break;
      }
    }
    FUZZ_CHECK(valid, "route line: " + Show(line));
  }
}

// The configuration as the run reads it, to know its targets, vias and the
// mcm flag. Returns the stop number, 0 without one.
int ReadConfigAsTheRunDoes(const std::string& config, RouteTables* tables,
                           RunConfig* runConfig) {
  FakeFileSystem fs;
  fs.AddFile("CFG.NSC", config);
  std::unique_ptr<InputFile> file;
  FUZZ_CHECK(fs.OpenForReading("CFG.NSC", &file) == 0, "open");
  StringSink output;
  StringSink diagnostics;
  Console console(&output, &diagnostics);
  SetConfigDefaults(runConfig, tables);
  try {
    ReadConfiguration(file.get(), "CFG.NSC", runConfig, tables, &console);
  } catch (const RunStop& stop) {
    return stop.number;
  }
  return 0;
}

// ---- the other formats, from the route-to file of the same run ----------

struct FormatCase {
  RouteFormat format;
  std::string_view name;
};
constexpr FormatCase kFormats[] = {
    {RouteFormat::kRouteTo, "route-to"},
    {RouteFormat::kHpt, "hpt"},
    {RouteFormat::kSquish, "squish"},
    {RouteFormat::kSbbsecho, "sbbsecho"},
};
constexpr std::string_view kFlavours[] = {"normal", "hold", "crash", "direct"};

// One route-to line: its via as written (with the point) and its patterns.
struct Block {
  std::string via;
  std::vector<std::string> patterns;
};

// The blocks of a route-to file that CheckRouteFile accepted: lines after
// " " CR LF, each "VERB VIA " and patterns each after one blank.
std::vector<Block> BlocksOf(std::string_view routeTo) {
  std::vector<Block> blocks;
  std::size_t p = 0;
  while (p < routeTo.size()) {
    p += 3;  // " " CR LF
    std::size_t end = routeTo.find(" \r\n", p);
    if (end == std::string_view::npos) end = routeTo.size();
    std::string_view line = routeTo.substr(p, end - p);
    p = end;
    Block b;
    line.remove_prefix(line.find(' ') + 1);  // the verb
    const std::size_t viaEnd = line.find(' ');
    b.via = line.substr(0, viaEnd);
    line.remove_prefix(viaEnd + 1);
    while (!line.empty()) {
      line.remove_prefix(1);
      const std::size_t next = std::min(line.find(' '), line.size());
      b.patterns.emplace_back(line.substr(0, next));
      line.remove_prefix(next);
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

// Every run of digits of `text` without its leading zeros.
std::string PlainNumbers(std::string_view text) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string plain;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!isDigit(text[i])) {
      plain += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    while (i + 1 < end && text[i] == '0') ++i;
    plain.append(text.substr(i, end - i));
    i = end;
  }
  return plain;
}

// The via in plain numbers, without a point of "0".
std::string ShortVia(const std::string& via) {
  const std::string plain = PlainNumbers(via);
  return plain.ends_with(".0") ? plain.substr(0, plain.size() - 2) : plain;
}

// The pattern with its last "*" written as `star`.
std::string WithStar(const std::string& pattern, std::string_view star) {
  return pattern.substr(0, pattern.size() - 1) + std::string(star);
}

std::string_view CommentLeadOf(RouteFormat format) {
  switch (format) {
    case RouteFormat::kHpt:
      return "# Route lines written by netsift from ";
    case RouteFormat::kSquish:
      return "; Route lines written by netsift from ";
    case RouteFormat::kSbbsecho:
      return "; Node sections written by netsift from ";
    case RouteFormat::kRouteTo:
      break;
  }
  return {};
}

// The node patterns written so far, as the writers remember them: exactly
// for the last 64 nets that wrote patterns, the one entered least recently
// forgotten when another net begins to write. A net is entered where its
// patterns follow those of another net.
class WrittenPatterns {
 public:
  // False for a plain pattern that is remembered as written.
  bool Insert(const std::string& plainPattern) {
    const std::string net = plainPattern.substr(0, plainPattern.find('/'));
    if (net != current_) {
      current_ = net;
      const auto at = std::find(order_.begin(), order_.end(), net);
      if (at != order_.end()) {
        order_.erase(at);
      } else if (order_.size() == kRememberedNets) {
        written_.erase(order_.front());
        order_.erase(order_.begin());
      }
      order_.push_back(net);
    }
    return written_[net].insert(plainPattern).second;
  }

 private:
  static constexpr std::size_t kRememberedNets = 64;
  std::string current_;
  std::vector<std::string> order_;  // least recently entered first
  std::map<std::string, std::set<std::string>> written_;
};

// The route lines of the blocks in hpt or Squish form: the head repeated
// while the patterns last, a pattern taken while the line stays within 79
// bytes, and always one.
std::string WrappedLines(const std::vector<Block>& blocks,
                         const std::string& verb, std::string_view star,
                         std::string_view lineEnd) {
  std::string text;
  WrittenPatterns written;
  for (const Block& b : blocks) {
    const std::string head = verb + ShortVia(b.via);
    std::string line = head;
    bool hasPattern = false;
    for (const std::string& pattern : b.patterns) {
      if (!written.Insert(PlainNumbers(pattern))) continue;
      const std::string shown = WithStar(PlainNumbers(pattern), star);
      if (hasPattern && line.size() + 1 + shown.size() > 79) {
        text += line + std::string(lineEnd);
        line = head;
      }
      line += " " + shown;
      hasPattern = true;
    }
    if (hasPattern) text += line + std::string(lineEnd);
  }
  return text;
}

std::string Capital(std::string_view word) {
  std::string text(word);
  text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// The generated part (comment line excluded) of a file in `format` whose
// lines end in `lineEnd`.
std::string GeneratedLines(const std::vector<Block>& blocks, RouteFormat format,
                           std::string_view flavour, std::string_view lineEnd) {
  if (format == RouteFormat::kHpt) {
    return WrappedLines(blocks, "route " + std::string(flavour) + " ", "*",
                        lineEnd);
  }
  if (format == RouteFormat::kSquish) {
    return WrappedLines(blocks, "Route " + Capital(flavour) + " ", "All",
                        lineEnd);
  }
  std::string text;
  WrittenPatterns written;
  for (const Block& b : blocks) {
    for (const std::string& pattern : b.patterns) {
      if (!written.Insert(PlainNumbers(pattern))) continue;
      text += std::string(lineEnd) +
              "[node:" + WithStar(PlainNumbers(pattern), "ALL") + "]" +
              std::string(lineEnd) + "Route = " + ShortVia(b.via) +
              std::string(lineEnd);
    }
  }
  return text;
}

// A marker line, from the rule alone: after a CR at its end is dropped,
// its blank-separated words (blanks: space and tab) are "#" or ";" run
// into or standing before "netsift", then "begin" or "end", then at most a
// name of 1 to 32 letters, digits, "-", "_" or "."; letters in any case.
// 0: no marker, 1: begin, 2: end; *name lower-cased.
int MarkerOfLine(std::string_view line, std::string* name) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  std::vector<std::string> words;
  std::string word;
  for (char c : std::string(line) + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (words.empty() || (words[0][0] != '#' && words[0][0] != ';')) return 0;
  words[0].erase(0, 1);
  if (words[0].empty()) words.erase(words.begin());
  if (words.size() < 2 || words.size() > 3) return 0;
  if (AsciiLower(words[0]) != "netsift") return 0;
  const std::string verb = AsciiLower(words[1]);
  const int kind = verb == "begin" ? 1 : verb == "end" ? 2 : 0;
  name->clear();
  if (words.size() == 3) {
    const std::string& n = words[2];
    if (n.size() > 32) return 0;
    for (char c : n) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' &&
          c != '_' && c != '.') {
        return 0;
      }
    }
    *name = AsciiLower(n);
  }
  return kind;
}

// What a run makes of an old route file.
enum class OldFile {
  kReplaced,     // none, empty, route-to over no marker, or our own
  kKept,         // the run's block: what lies outside it stays
  kRefused,      // 75: lines of another's, no block of the run
  kNoEnd,        // 75: the run's begin line without an end line
  kSecondBegin,  // 75: the run's begin line twice before its end
};

struct Kept {
  OldFile verdict = OldFile::kReplaced;
  std::string before;   // up to and including the begin line
  std::string after;    // from the end line on
  std::string lineEnd;  // the begin line's
};

bool IsOwnCommentLine(std::string_view firstLine, RouteFormat format) {
  if (format == RouteFormat::kRouteTo) return false;
  if (firstLine.ends_with('\r')) firstLine.remove_suffix(1);
  return firstLine.starts_with(CommentLeadOf(format)) &&
         firstLine.ends_with("; do not edit.");
}

// The model of the old route file `old` (null: none) for a run in
// `format` whose block is `block` (lower-cased; empty: no name).
Kept KeptOf(const std::string* old, RouteFormat format,
            const std::string& block) {
  Kept k;
  if (old == nullptr || old->empty()) return k;
  const std::string_view text = *old;
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  bool begin = false;
  bool anyMarker = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t next =
        lf == std::string_view::npos ? text.size() : lf + 1;
    std::string name;
    const int kind = MarkerOfLine(
        text.substr(start,
                    (lf == std::string_view::npos ? text.size() : lf) - start),
        &name);
    anyMarker = anyMarker || kind != 0;
    if (kind != 0 && name == block && format != RouteFormat::kRouteTo) {
      if (kind == 1 && begin) {
        k.verdict = OldFile::kSecondBegin;
        return k;
      }
      if (kind == 1) {
        begin = true;
        k.before = text.substr(0, next);
        k.lineEnd =
            lf != std::string_view::npos && lf > start && text[lf - 1] == '\r'
                ? "\r\n"
                : "\n";
      } else if (begin) {
        k.after = text.substr(start);
        k.verdict = OldFile::kKept;
        return k;
      }
    }
    start = next;
  }
  if (format == RouteFormat::kRouteTo) {
    bool otherFormat = false;
    for (RouteFormat f :
         {RouteFormat::kHpt, RouteFormat::kSquish, RouteFormat::kSbbsecho}) {
      otherFormat = otherFormat || IsOwnCommentLine(firstLine, f);
    }
    if (anyMarker || otherFormat) k.verdict = OldFile::kRefused;
    return k;
  }
  if (begin) {
    k.verdict = OldFile::kNoEnd;
  } else if (!IsOwnCommentLine(firstLine, format)) {
    k.verdict = OldFile::kRefused;
  }
  k.before.clear();
  k.lineEnd.clear();
  return k;
}

bool IsStop(OldFile verdict) {
  return verdict != OldFile::kReplaced && verdict != OldFile::kKept;
}

// Whether the error line of a refusal says why: the words that its cause
// holds, looked for across the line ends of the 80-column screen.
bool SaysWhy(std::string_view diagnostics, OldFile verdict, RouteFormat format);

// The words that each refusal's cause holds.
std::string_view CauseOf(OldFile verdict, RouteFormat format) {
  switch (verdict) {
    case OldFile::kRefused:
      return format == RouteFormat::kRouteTo
                 ? "a format line is missing or misspelt"
                 : "did not write and no";
    case OldFile::kNoEnd:
      return "no end marker";
    case OldFile::kSecondBegin:
      return "second begin marker";
    default:
      break;
  }
  return {};
}

// The nodelist path of a comment line that opens `text` after `lead`, up to
// "; do not edit." and the line end; false when the line is not so made or
// the path holds a control byte.
bool CommentPathOf(std::string_view text, std::string_view lead,
                   std::string_view lineEnd, std::string* path) {
  constexpr std::string_view kTail = "; do not edit.";
  if (!text.starts_with(lead)) return false;
  const std::size_t stop = text.find(std::string(kTail) + std::string(lineEnd));
  if (stop == std::string_view::npos) return false;
  *path = text.substr(lead.size(), stop - lead.size());
  return std::none_of(path->begin(), path->end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  });
}

// A run of the configuration with a last "format" and "flavour" line.
struct FormatRun {
  RouteFormat format = RouteFormat::kRouteTo;
  std::string_view flavour;
  bool applies = false;  // the run reads the added lines
  Outcome outcome;
};

// Checks a file written in `format` with `flavour`: the kept lines of the
// old file around a comment line and the route lines that the route-to
// file `routeTo` of the same run amounts to. *path is the nodelist path of
// the comment line, the same in every file of one run.
void CheckFormatFile(std::string_view content, RouteFormat format,
                     std::string_view flavour, std::string_view routeTo,
                     const Kept& kept, std::string* path) {
  const std::string lineEnd = !kept.lineEnd.empty()            ? kept.lineEnd
                              : format == RouteFormat::kSquish ? "\r\n"
                                                               : "\n";
  FUZZ_CHECK(content.starts_with(kept.before), Show(content));
  std::string shown;
  FUZZ_CHECK(CommentPathOf(content.substr(kept.before.size()),
                           CommentLeadOf(format), lineEnd, &shown),
             Show(content));
  const std::string expected =
      kept.before + std::string(CommentLeadOf(format)) + shown +
      "; do not edit." + std::string(lineEnd) +
      GeneratedLines(BlocksOf(routeTo), format, flavour, lineEnd) + kept.after;
  FUZZ_CHECK(content == expected, "route file\n  " + Show(content) +
                                      "\nfrom route-to\n  " + Show(expected));
  if (path->empty()) *path = shown;
  FUZZ_CHECK(shown == *path, Show(shown) + " and " + Show(*path));
}

std::size_t CountOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t p = text.find(part); p != std::string_view::npos;
       p = text.find(part, p + 1)) {
    ++count;
  }
  return count;
}

// The screen up to the note at the normal end that says what was written,
// and that note's "N route lines with M patterns".
std::string_view ScreenBeforeNote(std::string_view screen,
                                  std::string* counts) {
  constexpr std::string_view kNote = "Note: wrote ";
  constexpr std::string_view kLines = " route lines with ";
  // The note begins a line with its two numbers; the route file's name at
  // its end may hold the same words.
  const auto isNoteAt = [&](std::size_t at) {
    if (at != 0 && screen[at - 1] != '\n') return false;
    std::size_t p = at + kNote.size();
    const auto digits = [&] {
      const std::size_t from = p;
      while (p < screen.size() && screen[p] >= '0' && screen[p] <= '9') ++p;
      return p > from;
    };
    if (!digits() || screen.substr(p, kLines.size()) != kLines) return false;
    p += kLines.size();
    return digits() && screen.substr(p).starts_with(" patterns to ");
  };
  std::size_t at = screen.rfind(kNote);
  while (at != std::string_view::npos && !isNoteAt(at)) {
    at = at == 0 ? std::string_view::npos : screen.rfind(kNote, at - 1);
  }
  if (at == std::string_view::npos) return screen;
  const std::size_t to = screen.find(" to ", at);
  *counts = screen.substr(at + kNote.size(), to - at - kNote.size());
  return screen.substr(0, at);
}

// "N route lines with M patterns" of the generated lines of a file: its
// lines that begin with a verb and its patterns.
std::string CountsOf(std::string_view generated, RouteFormat format) {
  const std::size_t lines = format == RouteFormat::kRouteTo
                                ? CountOf(generated, " \r\n")
                                : CountOf(generated, "\nroute") +
                                      CountOf(generated, "\nRoute") +
                                      (generated.starts_with("route") ||
                                               generated.starts_with("Route")
                                           ? 1
                                           : 0);
  const std::size_t patterns = CountOf(generated, ".*") +
                               CountOf(generated, ".All") +
                               CountOf(generated, ".ALL]");
  return std::to_string(lines) + " route lines with " +
         std::to_string(patterns) + " patterns";
}

bool SaysWhy(std::string_view diagnostics, OldFile verdict,
             RouteFormat format) {
  std::string joined;
  for (char c : diagnostics) {
    if (c != '\n') joined += c;
  }
  return joined.find(CauseOf(verdict, format)) != std::string::npos;
}

bool HasErrorLine(std::string_view text, int number) {
  const std::string prefix = "Error " + std::to_string(number);
  std::size_t p = 0;
  while ((p = text.find(prefix, p)) != std::string_view::npos) {
    const bool atLineStart = p == 0 || text[p - 1] == '\n';
    const std::size_t after = p + prefix.size();
    const bool numberEnds = after == text.size() ||
                            std::string_view("0123456789").find(text[after]) ==
                                std::string_view::npos;
    if (atLineStart && numberEnds) return text.ends_with("\n");
    p = after;
  }
  return false;
}

}  // namespace
}  // namespace netsift::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace netsift;        // NOLINT(google-build-using-namespace)
  using namespace netsift::fuzz;  // NOLINT(google-build-using-namespace)
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string config = kConfigPrefix + std::string(input.substr(0, nul));
  const std::string nodelist(nul == std::string_view::npos
                                 ? std::string_view()
                                 : input.substr(nul + 1));
  const std::map<std::string, std::string> seed = SeedFiles(config, nodelist);

  RouteTables tables = CreateRouteTables();
  RunConfig runConfig;
  const int configStop = ReadConfigAsTheRunDoes(config, &tables, &runConfig);
  if (configStop == 0) CheckStoredRoutes(tables);

  const Outcome o = RunOnce(seed, false, 0);
  // A normal end commits the route file; it is status 2 when the
  // configuration lost a line, or when it wrote routes from a list whose
  // CRC did not match under crc,note; else 0.
  const bool normalEnd = !o.committed.empty();
  // The status of a normal end; 2 may also come from the CRC, which the
  // walk's model knows.
  int normalStatus = runConfig.invalidLines > 0 ? 2 : 0;
  if (normalEnd) {
    FUZZ_CHECK(o.status == 0 || o.status == 2,
               "status " + std::to_string(o.status));
    FUZZ_CHECK(o.status >= normalStatus, "status " + std::to_string(o.status));
  } else {
    FUZZ_CHECK(o.status == 1 || IsProgramError(o.status),
               "status " + std::to_string(o.status));
  }
  if (configStop != 0) {
    FUZZ_CHECK(o.status == configStop, "status " + std::to_string(o.status));
  }
  if (o.status == 1) {
    FUZZ_CHECK(o.diagnostics.find("Unable to find nodelist; aborting\n") !=
                   std::string::npos,
               Show(o.diagnostics));
  } else if (normalEnd) {
    if (o.status == 2 && runConfig.invalidLines == 0) {
      FUZZ_CHECK(o.diagnostics.find("Note: nodelist damaged: CRC ") !=
                     std::string::npos,
                 Show(o.diagnostics));
    }
  } else {
    FUZZ_CHECK(HasErrorLine(o.diagnostics, o.status), Show(o.diagnostics));
  }

  // Files: a failed run changes none and adds none; a normal end changes
  // only the route file (which may be new).
  std::map<std::string, std::string> before = seed;
  if (normalEnd) before.erase(o.committed);
  for (const auto& [path, content] : before) {
    const auto found = o.files.find(path);
    FUZZ_CHECK(found != o.files.end(), "lost " + path);
    FUZZ_CHECK(found->second == content,
               path + " changed to " + Show(found->second));
  }
  for (const std::string& path : o.entries) {
    FUZZ_CHECK(seed.count(path) != 0 || path == "NL" || path == o.committed,
               "new entry " + Show(path));
  }
  const bool mcm = runConfig.verb == RouteVerb::kNrm;
  const RouteFormat format = runConfig.format;
  const std::string_view flavour =
      kFlavours[static_cast<std::size_t>(runConfig.flavour)];
  // The model walks as the flat header step does; with nested
  // routes the other formats are still checked against the route-to file.
  const bool flat = !runConfig.nested;
  if (normalEnd && format == RouteFormat::kRouteTo && flat) {
    CheckRouteFile(o.committedContent, tables, mcm);
  }
  // The old content of a file of the seed, or null.
  const auto oldOf = [&seed](const std::string& path) -> const std::string* {
    const auto found = seed.find(path);
    return found == seed.end() ? nullptr : &found->second;
  };

  // Once both files are open, only the nodelist can end the run early, and
  // the model says how. The route file is opened once and never read by
  // its name: its old content comes through that open. A stop for the old
  // file's markers or the guard comes before the walk, as a failed open
  // does.
  std::vector<std::string> reads;
  bool opened = false;
  std::string openedPath;
  for (const std::string& line : o.log) {
    if (line.starts_with("write ")) {
      opened = true;
      openedPath = FileKeyOf(line.substr(6));
    }
    if (line.starts_with("read ")) {
      FUZZ_CHECK(!opened, "read after the route file's open: " + line);
      reads.push_back(FileKeyOf(line.substr(5)));
    }
  }
  // A refused route file stops the run before it is opened for writing,
  // with the cause the model gives.
  if (!opened && o.status == kFileAccess && reads.size() == 3) {
    const Kept kept = KeptOf(oldOf(reads[2]), format, runConfig.blockName);
    FUZZ_CHECK(
        IsStop(kept.verdict) && SaysWhy(o.diagnostics, kept.verdict, format),
        Show(o.diagnostics));
  }
  // A nodelist that is a ZIP archive (read once for its directory, once
  // for its member) is the zip fuzzer's; the walk's model is for text.
  bool archive = false;
  if (opened && reads.size() >= 2) {
    const auto list = seed.find(reads[1]);
    archive =
        list != seed.end() &&
        KindOfFile(std::string_view(list->second).substr(0, kKindBytes)) !=
            FileKind::kText;
  }
  std::string nodelistPath;  // as the comment lines show it
  bool modelled = false;
  std::string modelRoutes;  // the route-to file of the model, when modelled
  const bool oldFileStop =
      o.status == kFileAccess &&
      (o.diagnostics.find("route file has ") != std::string::npos ||
       o.diagnostics.find("route file holds ") != std::string::npos);
  if (opened && flat && !archive && !oldFileStop) {
    FUZZ_CHECK(reads.size() == 2, "reads: " + std::to_string(reads.size()));
    if (normalEnd) FUZZ_CHECK(openedPath == o.committed, openedPath);
    const auto nodelistFile = seed.find(reads[1]);
    FUZZ_CHECK(nodelistFile != seed.end(), "read " + reads[1]);
    WalkModel model = ModelWalk(nodelistFile->second, tables, mcm);
    const std::vector<std::string_view> listLines =
        LinesOf(nodelistFile->second);
    const long stated = listLines.empty() ? -1 : StatedCrcOf(listLines.front());
    bool crcNoted = false;
    if (model.stop == 0 && stated >= 0 && runConfig.crc != CrcCheck::kOff &&
        stated != ComputedCrcOf(nodelistFile->second)) {
      crcNoted = runConfig.crc == CrcCheck::kNote;
      if (!crcNoted) model.stop = kIoError;
    }
    if (crcNoted) normalStatus = 2;
    const int expected = model.stop == 0 ? normalStatus : model.stop;
    FUZZ_CHECK(o.status == expected, "status " + std::to_string(o.status) +
                                         ", model " + std::to_string(expected));
    if (normalEnd) {
      modelled = true;
      modelRoutes = model.routes;
      const std::string& routes = o.committedContent;
      const Kept kept = KeptOf(oldOf(o.committed), format, runConfig.blockName);
      FUZZ_CHECK(!IsStop(kept.verdict), "written over a refused file");
      if (format == RouteFormat::kRouteTo) {
        FUZZ_CHECK(routes == model.routes, "route file\n  " + Show(routes) +
                                               "\nmodel\n  " +
                                               Show(model.routes));
      } else if (runConfig.patterns == PatternShape::kNodes) {
        CheckFormatFile(routes, format, flavour, model.routes, kept,
                        &nodelistPath);
      }
      // The first ones one by one, the rest summed up in one note.
      std::vector<std::uint64_t> shown = model.skippedLines;
      if (shown.size() > kUnsafeNodesReported) {
        shown.resize(kUnsafeNodesReported);
      }
      FUZZ_CHECK(SkippedLinesShown(o.diagnostics) == shown,
                 Show(o.diagnostics));
    }
  }

  // The same run in every format: the route-to file as the run above (or
  // its model) has it, and the others carry its vias and patterns, keep
  // the lines around their markers or refuse the file as the model says,
  // and show the same console.
  const std::string_view runFlavour = kFlavours[SeedOf(input) % 4];
  std::vector<FormatRun> runs;
  for (const FormatCase& f : kFormats) {
    FormatRun run;
    run.format = f.format;
    run.flavour = runFlavour;
    const std::string withFormat =
        config + "\r\nformat," + std::string(f.name) + "\r\nflavour," +
        std::string(runFlavour) + "\r\npatterns,nodes\r\n";
    RouteTables formatTables = CreateRouteTables();
    RunConfig formatConfig;
    run.applies =
        ReadConfigAsTheRunDoes(withFormat, &formatTables, &formatConfig) == 0 &&
        formatConfig.format == f.format &&
        kFlavours[static_cast<std::size_t>(formatConfig.flavour)] == runFlavour;
    if (run.applies) {
      run.outcome = RunOnce(SeedFiles(withFormat, nodelist), false, 0);
    }
    runs.push_back(std::move(run));
  }
  const FormatRun& routeTo = runs[0];
  if (routeTo.applies) {
    const Outcome& r = routeTo.outcome;
    const bool rNormal = !r.committed.empty();
    if (rNormal && flat) CheckRouteFile(r.committedContent, tables, mcm);
    if (format == RouteFormat::kRouteTo) {
      FUZZ_CHECK(r.status == o.status && r.screen == o.screen &&
                     r.committedContent == o.committedContent,
                 "route-to run differs: " + Show(r.committedContent));
    } else if (modelled) {
      const bool refused = IsStop(
          KeptOf(oldOf(o.committed), RouteFormat::kRouteTo, runConfig.blockName)
              .verdict);
      FUZZ_CHECK(refused ? r.status == kFileAccess
                         : r.status == normalStatus &&
                               r.committedContent == modelRoutes,
                 "route-to run: " + std::to_string(r.status) + " " +
                     Show(r.committedContent));
    }
    // A route-to run refused over a file that another format may write
    // says nothing about the other formats.
    const bool rRefused = !rNormal && SaysWhy(r.diagnostics, OldFile::kRefused,
                                              RouteFormat::kRouteTo);
    for (std::size_t i = 1; i < runs.size(); ++i) {
      if (!runs[i].applies || rRefused) continue;
      const Outcome& f = runs[i].outcome;
      if (!rNormal) {
        FUZZ_CHECK(f.committed.empty(),
                   "written, route-to " + std::to_string(r.status));
        continue;
      }
      const Kept kept =
          KeptOf(oldOf(r.committed), runs[i].format, runConfig.blockName);
      if (IsStop(kept.verdict)) {
        FUZZ_CHECK(f.status == kFileAccess &&
                       SaysWhy(f.diagnostics, kept.verdict, runs[i].format) &&
                       f.committed.empty(),
                   "status " + std::to_string(f.status));
        continue;
      }
      FUZZ_CHECK(f.status == r.status && f.committed == r.committed,
                 "status " + std::to_string(f.status) + " " + f.committed);
      // The same screen, up to the note that counts the format's lines.
      std::string counts;
      std::string routeToCounts;
      FUZZ_CHECK(ScreenBeforeNote(f.screen, &counts) ==
                     ScreenBeforeNote(r.screen, &routeToCounts),
                 Show(f.screen));
      FUZZ_CHECK(
          routeToCounts == CountsOf(r.committedContent, RouteFormat::kRouteTo),
          routeToCounts);
      const std::string generated = f.committedContent.substr(
          0, f.committedContent.size() - kept.after.size());
      const std::size_t firstLine = generated.find('\n', kept.before.size());
      FUZZ_CHECK(
          counts == CountsOf(generated.substr(firstLine + 1), runs[i].format),
          counts + " of " + Show(generated));
      CheckFormatFile(f.committedContent, runs[i].format, runs[i].flavour,
                      r.committedContent, kept, &nodelistPath);
    }
  }
  CheckConsole(o.output, o.diagnostics, o.screen);

  const Outcome c = RunOnce(seed, true, SeedOf(input));
  FUZZ_CHECK(c.status == o.status,
             "chunked status " + std::to_string(c.status));
  FUZZ_CHECK(c.screen == o.screen, Show(c.screen));
  FUZZ_CHECK(c.files == o.files, "chunked files differ");
  FUZZ_CHECK(c.committedContent == o.committedContent, "chunked route file");
  return 0;
}
