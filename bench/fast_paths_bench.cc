// A/B benchmarks (Google Benchmark) of the program's hand-made fast paths,
// each against the standard library's form of the same work, on the inputs
// the walk gives them: the lines, fields, headers and console pieces of a
// generated nodelist held in memory.
//
//   build-bench/bench/netsift_fast_paths_bench [--benchmark_filter=Copy]
//
// NETSIFT_WALK_BENCH_SIZE (e.g. 16M) changes the list size; 64 MiB unless
// set. Each pair is named .../fast and .../standard.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/console.h"
#include "base/copy_bytes.h"
#include "base/plain_ascii.h"
#include "config/config_reader.h"
#include "config/route_table.h"
#include "memory_input.h"
#include "nodelist/nodelist_cursor.h"
#include "nodelist/nodelist_scanner.h"
#include "nodelist_generator.h"
#include "platform/fake_platform.h"
#include "routes/route_activation.h"
#include "text/line_reader.h"
#include "text/text_fields.h"

namespace {

using netsift_bench::RouteSet;

// ---- the inputs ------------------------------------------------------------

struct Header {
  netsift::RouteKind kind;
  std::string zone, net, node;
};

struct Fixture {
  std::string list;
  std::vector<std::string_view> lines;  // views into list
  // The lines of 128 KiB from the middle of the list: one block of the line
  // reader, which the walk takes apart while it is in the cache.
  std::vector<std::string_view> block;
  std::vector<Header> headers;  // every header line, in list order
  std::string r1000;            // the r1000 configuration
  std::string full;             // the full configuration
};

// Sees every line and keeps the headers.
struct HeaderCollector {
  std::vector<Header>* headers;
  bool WantsNodeLines() const { return false; }
  void TakeLine(const netsift::NodelistCursor& c) {
    if (!c.IsHeaderLine()) return;
    headers->push_back({netsift::RouteKindOf(c.header), std::string(c.zone),
                        std::string(c.net), std::string(c.node)});
  }
};

using netsift_bench::MemoryInput;

const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    Fixture f;
    netsift_bench::GeneratorOptions options;
    const char* size = std::getenv("NETSIFT_WALK_BENCH_SIZE");
    if (size == nullptr || !netsift_bench::ParseSize(size, &options.size)) {
      options.size = 64u << 20;
    }
    netsift_bench::StringSink sink;
    const netsift_bench::GeneratedList generated =
        netsift_bench::GenerateNodelist(options, &sink);
    f.list = std::move(sink.text);
    // The lines as views into the list (the generated list ends its lines
    // with CR LF).
    std::size_t start = 0;
    for (std::size_t i = 0; i < f.list.size(); ++i) {
      if (f.list[i] == '\n') {
        std::size_t end = i > start && f.list[i - 1] == '\r' ? i - 1 : i;
        f.lines.push_back(std::string_view(f.list).substr(start, end - start));
        start = i + 1;
      }
    }
    for (std::string_view line : f.lines) {
      const std::size_t at =
          static_cast<std::size_t>(line.data() - f.list.data());
      if (at >= f.list.size() / 2 && at < f.list.size() / 2 + (128u << 10)) {
        f.block.push_back(line);
      }
    }
    MemoryInput input(f.list);
    netsift::LineReader walked(&input, "NODELIST");
    netsift::NodelistCursor cursor;
    HeaderCollector collector{&f.headers};
    netsift::WalkNodelist(&walked, &cursor, &collector);
    f.r1000 = netsift_bench::MakeConfiguration(generated, RouteSet::kR1000,
                                               options.seed, "nodelist",
                                               "NODELIST.*", "route.cfg");
    f.full = netsift_bench::MakeConfiguration(generated, RouteSet::kFull,
                                              options.seed, "nodelist",
                                              "NODELIST.*", "route.cfg");
    return f;
  }();
  return fixture;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// ---- the line ends: marked 64 bytes at a time, or searched per line ---------

// The reader's own walk: MarkLineEnds over each block, then the lines cut
// at the marks.
void BM_LineEnds_fast(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    MemoryInput input(f.list);
    netsift::LineReader reader(&input, "NODELIST");
    std::size_t lines = 0;
    reader.ForEachLine(
        [&](std::string_view line) { lines += 1 + (line.size() & 1); });
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, f.list.size());
}
BENCHMARK(BM_LineEnds_fast)->Unit(benchmark::kMillisecond);

// The same rule with memchr per line: the next LF, then a CR or byte 26
// before it. The bytes are read through the same kind of input and buffer.
void BM_LineEnds_standard(benchmark::State& state) {
  const Fixture& f = TheFixture();
  constexpr std::size_t kBlock = 128 * 1024;
  std::vector<char> buffer(kBlock);
  for (auto _ : state) {
    MemoryInput input(f.list);
    std::size_t lines = 0;
    std::size_t used = 0;
    bool atEnd = false;
    while (!atEnd || used > 0) {
      std::size_t count = 0;
      if (!atEnd) {
        input.Read(buffer.data() + used, kBlock - used, &count);
        atEnd = count == 0;
        used += count;
      }
      const char* p = buffer.data();
      const char* const end = p + used;
      bool finished = false;
      while (p < end) {
        const char* lf = static_cast<const char*>(
            std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf != nullptr ? lf : end;
        const std::size_t before = static_cast<std::size_t>(stop - p);
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', before));
        const char* eof = static_cast<const char*>(
            std::memchr(p, netsift::kEndOfFileChar, before));
        if (eof != nullptr && (cr == nullptr || eof < cr)) {
          lines += 1 + (static_cast<std::size_t>(eof - p) & 1);
          finished = true;
          break;
        }
        if (cr != nullptr) stop = cr;
        if (stop == end && !atEnd) break;  // needs the next block
        lines += 1 + (static_cast<std::size_t>(stop - p) & 1);
        p = stop + 1;
        if (stop == cr && p < end && *p == '\n') ++p;
      }
      if (finished) break;
      used = static_cast<std::size_t>(end - p);
      std::memmove(buffer.data(), p, used);
      if (atEnd) break;
    }
    benchmark::DoNotOptimize(lines);
  }
  SetBytes(state, f.list.size());
}
BENCHMARK(BM_LineEnds_standard)->Unit(benchmark::kMillisecond);

// ---- the route index, or a bare std::unordered_map -------------------------
// The index keeps its targets in a std::unordered_map too (its hand-made
// open-addressing table gained nothing clear); the pair shows what its own
// keys and marks cost around the map.

std::unique_ptr<netsift::RouteTables> TablesOf(const std::string& config) {
  netsift::FakeFileSystem fs;
  fs.AddFile("bench.nsc", config);
  auto tables =
      std::make_unique<netsift::RouteTables>(netsift::CreateRouteTables());
  netsift::StringSink out, err;
  netsift::Console console(&out, &err);
  netsift::ReadConfigurationFile("bench.nsc", &fs, tables.get(), &console);
  return tables;
}

// Every header of the list looked up, as the walk does at each header line.
void BM_RouteIndex_fast(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const std::unique_ptr<netsift::RouteTables> tables =
      TablesOf(state.range(0) == 0 ? f.full : f.r1000);
  netsift::RouteIndex index(*tables);
  for (auto _ : state) {
    std::size_t found = 0;
    for (const Header& h : f.headers) {
      found += index.Matches(h.kind, h.zone, h.net, h.node).size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.headers.size()));
}
BENCHMARK(BM_RouteIndex_fast)->ArgName("set")->Arg(0)->Arg(1);

// The key as the compared parts of a target: "2", "2:240", "2:240/100".
std::string KeyOf(netsift::RouteKind kind, std::string_view zone,
                  std::string_view net, std::string_view node) {
  std::string key(zone);
  if (netsift::ComparedParts(kind) >= 2) {
    key += ':';
    key += net;
  }
  if (netsift::ComparedParts(kind) >= 3) {
    key += '/';
    key += node;
  }
  return key;
}

void BM_RouteIndex_standard(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const std::unique_ptr<netsift::RouteTables> tables =
      TablesOf(state.range(0) == 0 ? f.full : f.r1000);
  std::unordered_map<std::string, std::vector<std::uint16_t>>
      maps[netsift::kRouteKinds];
  for (netsift::RouteKind kind : netsift::kAllRouteKinds) {
    const netsift::RouteTable& table = tables->Of(kind);
    for (std::uint16_t i = 1; i <= table.count; ++i) {
      const netsift::NetAddress& t = table.slots[i].target;
      maps[static_cast<int>(kind)]
          [KeyOf(kind, netsift::TrimmedField(t.zone),
                 netsift::TrimmedField(t.net), netsift::TrimmedField(t.node))]
              .push_back(i);
    }
  }
  for (auto _ : state) {
    std::size_t found = 0;
    for (const Header& h : f.headers) {
      const auto& map = maps[static_cast<int>(h.kind)];
      const auto it = map.find(KeyOf(h.kind, h.zone, h.net, h.node));
      if (it != map.end()) found += it->second.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(f.headers.size()));
}
BENCHMARK(BM_RouteIndex_standard)->ArgName("set")->Arg(0)->Arg(1);

// ---- the console's plain-text test: SSE2, or a loop -------------------------

// The pieces the console gets during a full run: the progress lines' words
// and numbers, " - DONE!" and the "Using nodelist" line.
std::vector<std::string> ConsolePieces() {
  const Fixture& f = TheFixture();
  std::vector<std::string> pieces;
  for (const Header& h : f.headers) {
    pieces.push_back("netsifting host-routing for host: ");
    pieces.push_back(h.zone);
    pieces.push_back(":");
    pieces.push_back(h.net);
    pieces.push_back(" - DONE!");
  }
  pieces.push_back("Using nodelist: nodelist\\NODELIST.255");
  return pieces;
}

void BM_IsPlainAscii_fast(benchmark::State& state) {
  const std::vector<std::string> pieces = ConsolePieces();
  std::size_t bytes = 0;
  for (const std::string& p : pieces) bytes += p.size();
  for (auto _ : state) {
    std::size_t plain = 0;
    for (const std::string& p : pieces) plain += netsift::IsPlainAscii(p);
    benchmark::DoNotOptimize(plain);
  }
  SetBytes(state, bytes);
}
BENCHMARK(BM_IsPlainAscii_fast);

void BM_IsPlainAscii_standard(benchmark::State& state) {
  const std::vector<std::string> pieces = ConsolePieces();
  std::size_t bytes = 0;
  for (const std::string& p : pieces) bytes += p.size();
  for (auto _ : state) {
    std::size_t plain = 0;
    for (const std::string& p : pieces) {
      plain += std::all_of(p.begin(), p.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7F;
      });
    }
    benchmark::DoNotOptimize(plain);
  }
  SetBytes(state, bytes);
}
BENCHMARK(BM_IsPlainAscii_standard);

// ---- short copies: CopyBytes, or memcpy -------------------------------------

// The copies of a full run's route file, over one block of lines: for
// every node line the node number (1-5 bytes) and a pattern's prefix
// ("2:240/", 6-12 bytes; here the line's first 9 bytes).
std::vector<std::string_view> CopiedRuns() {
  const Fixture& f = TheFixture();
  std::vector<std::string_view> runs;
  for (std::string_view line : f.block) {
    runs.push_back(netsift::FieldOf(line, 2, ','));
    runs.push_back(line.substr(0, std::min<std::size_t>(line.size(), 9)));
  }
  return runs;
}

template <bool kFast>
void CopyRuns(benchmark::State& state) {
  const std::vector<std::string_view> runs = CopiedRuns();
  std::size_t bytes = 0;
  for (std::string_view r : runs) bytes += r.size();
  std::vector<char> out(bytes + 64);
  for (auto _ : state) {
    char* to = out.data();
    for (std::string_view r : runs) {
      if constexpr (kFast) {
        netsift::CopyBytes(to, r.data(), r.size());
      } else {
        std::memcpy(to, r.data(), r.size());
      }
      to += r.size();
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, bytes);
}
void BM_CopyBytes_fast(benchmark::State& state) { CopyRuns<true>(state); }
void BM_CopyBytes_standard(benchmark::State& state) { CopyRuns<false>(state); }
BENCHMARK(BM_CopyBytes_fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBytes_standard)->Unit(benchmark::kMicrosecond);

// ---- the fields of a line: FindFrom, or std::string_view::find --------------

struct LoopFind {
  static std::size_t Find(std::string_view text, std::size_t from, char c) {
    return netsift::internal::FindFrom(text, from, c);
  }
};
struct StandardFind {
  static std::size_t Find(std::string_view text, std::size_t from, char c) {
    return std::min(text.find(c, from), text.size());
  }
};

// FieldOf's walk to the n-th field with the given search.
template <class Finder>
std::string_view FieldWith(std::string_view text, int n, char delimiter) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const std::size_t p = Finder::Find(text, start, delimiter);
    if (p == text.size()) return {};
    start = p + 1;
  }
  return netsift::TrimSpaces(
      text.substr(start, Finder::Find(text, start, delimiter) - start));
}

// The fields the walk takes of each line of one block: the first two, and
// a configuration reader's third.
template <class Finder>
void TakeFields(benchmark::State& state) {
  const Fixture& f = TheFixture();
  std::size_t bytes = 0;
  for (std::string_view line : f.block) bytes += line.size() + 2;
  for (auto _ : state) {
    std::size_t size = 0;
    for (std::string_view line : f.block) {
      size += FieldWith<Finder>(line, 1, ',').size();
      size += FieldWith<Finder>(line, 2, ',').size();
      size += FieldWith<Finder>(line, 3, ',').size();
    }
    benchmark::DoNotOptimize(size);
  }
  SetBytes(state, bytes);
}
void BM_FindFrom_fast(benchmark::State& state) { TakeFields<LoopFind>(state); }
void BM_FindFrom_standard(benchmark::State& state) {
  TakeFields<StandardFind>(state);
}
BENCHMARK(BM_FindFrom_fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindFrom_standard)->Unit(benchmark::kMicrosecond);

// ---- the console's buffers: the console's and the sink's, or the console's
// alone (the program's) ------------------------------------------------------

// Writes to /dev/null, as a sink of the host does to its descriptor, and
// counts the writes. This one collects what the console hands it in a
// buffer of its own (8 KiB) behind the console's, as the host's sinks once
// did.
class BufferedNullSink final : public netsift::ConsoleSink {
 public:
  explicit BufferedNullSink(int fd) : fd_(fd) {}
  ~BufferedNullSink() override { Flush(); }
  std::size_t writes = 0;

  void Write(const char* data, std::size_t size) override {
    if (buffer_.size() + size > kBufferSize) Flush();
    if (size >= kBufferSize) {
      Drain(data, size);
    } else {
      buffer_.append(data, size);
    }
  }
  void Flush() override {
    Drain(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBufferSize = 8192;
  void Drain(const char* data, std::size_t size) {
    if (size == 0) return;
    ++writes;
    benchmark::DoNotOptimize(write(fd_, data, size));
  }
  const int fd_;
  std::string buffer_;
};

class DirectNullSink final : public netsift::ConsoleSink {
 public:
  explicit DirectNullSink(int fd) : fd_(fd) {}
  std::size_t writes = 0;
  void Write(const char* data, std::size_t size) override {
    if (size == 0) return;
    ++writes;
    benchmark::DoNotOptimize(write(fd_, data, size));
  }
  void Flush() override {}

 private:
  const int fd_;
};

// A full run's console traffic: a progress line and a mark for each node
// line of every block, " - DONE!", and now and then a diagnostic, which
// makes the console switch sinks.
template <class Sink>
void ConsoleTraffic(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const int fd = open("/dev/null", O_WRONLY);
  std::size_t writes = 0;
  for (auto _ : state) {
    Sink out(fd);
    Sink err(fd);
    {
      netsift::Console console(&out, &err);
      std::size_t line = 0;
      for (std::string_view text : f.lines) {
        ++line;
        if (!text.empty() && text[0] != ',' && text[0] != ';') {
          console.PrintLine(" - DONE!");
          console.Print("netsifting host-routing for host: ");
          console.Print(netsift::FieldOf(text, 2, ','));
          console.NewLine();
        } else {
          console.PrintBlockMark();
        }
        if (line % 600 == 0) {
          console.StartNewLine(netsift::Channel::kDiagnostic);
          console.PrintLine("Skipped unsafe node number in nodelist line ",
                            netsift::Channel::kDiagnostic);
        }
      }
    }
    writes = out.writes + err.writes;
  }
  close(fd);
  state.counters["host_writes"] = static_cast<double>(writes);
  SetBytes(state, f.list.size());
}
void BM_ConsoleBuffers_fast(benchmark::State& state) {
  ConsoleTraffic<BufferedNullSink>(state);
}
void BM_ConsoleBuffers_standard(benchmark::State& state) {
  ConsoleTraffic<DirectNullSink>(state);
}
BENCHMARK(BM_ConsoleBuffers_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleBuffers_standard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
