// In-process benchmarks (Google Benchmark): the line reader, the nodelist
// walk, and whole runs of RunNetsift on the four benchmark configurations,
// over a generated 16 MiB nodelist held in memory (the test fakes' file
// system), so that no disk or process start is measured.
//
//   build-bench/bench/netsift_walk_bench [--benchmark_filter=Run]
//
// NETSIFT_WALK_BENCH_SIZE (e.g. 64M) changes the list size.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "memory_input.h"
#include "nodelist/nodelist_cursor.h"
#include "nodelist/nodelist_scanner.h"
#include "nodelist_generator.h"
#include "platform/fake_platform.h"
#include "run/run.h"
#include "text/line_reader.h"

namespace {

using netsift_bench::RouteSet;

struct Fixture {
  std::string list;
  // full, none, r10, r1000; full and none with nested routes; full as hpt
  // lines with one pattern for each node, and with net patterns.
  std::string configs[8];
  std::string fileName;
};

const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    Fixture f;
    netsift_bench::GeneratorOptions options;
    const char* size = std::getenv("NETSIFT_WALK_BENCH_SIZE");
    if (size == nullptr || !netsift_bench::ParseSize(size, &options.size)) {
      options.size = 16u << 20;
    }
    netsift_bench::StringSink sink;
    netsift_bench::GeneratedList generated =
        netsift_bench::GenerateNodelist(options, &sink);
    f.list = std::move(sink.text);
    f.fileName = generated.fileName;
    const RouteSet sets[] = {RouteSet::kFull, RouteSet::kNone, RouteSet::kR10,
                             RouteSet::kR1000};
    for (int i = 0; i < 4; ++i) {
      f.configs[i] = netsift_bench::MakeConfiguration(
          generated, sets[i], options.seed, "nodelist", "NODELIST.*",
          "route.cfg");
    }
    f.configs[4] = f.configs[0] + "nested\r\n";
    f.configs[5] = f.configs[1] + "nested\r\n";
    f.configs[6] = f.configs[0] + "format,hpt\r\npatterns,nodes\r\n";
    f.configs[7] = f.configs[0] + "format,hpt\r\n";
    return f;
  }();
  return fixture;
}

using netsift_bench::MemoryInput;

class NullSink final : public netsift::ConsoleSink {
 public:
  void Write(const char*, std::size_t size) override { bytes += size; }
  void Flush() override {}
  std::size_t bytes = 0;
};

void BM_LineReader(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    MemoryInput input(f.list);
    netsift::LineReader reader(&input, "NODELIST");
    std::string_view line;
    std::size_t lines = 0;
    while (reader.NextLine(&line)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.list.size()));
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

// Sees every line, as the route builder does inside a block.
struct HeaderCounter {
  std::size_t headers = 0;
  bool WantsNodeLines() const { return true; }
  void TakeLine(const netsift::NodelistCursor& c) {
    headers += c.IsHeaderLine() ? 1 : 0;
  }
};

void BM_Walk(benchmark::State& state) {
  const Fixture& f = TheFixture();
  for (auto _ : state) {
    MemoryInput input(f.list);
    netsift::LineReader reader(&input, "NODELIST");
    netsift::NodelistCursor cursor;
    HeaderCounter counter;
    netsift::WalkNodelist(&reader, &cursor, &counter);
    benchmark::DoNotOptimize(counter.headers);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.list.size()));
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

// A whole run, configuration reading and route file included.
void BM_Run(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const int set = static_cast<int>(state.range(0));
  netsift::FakeFileSystem fs;
  fs.AddFile("nodelist/" + f.fileName, f.list);
  fs.AddFile("bench.nsc", f.configs[set]);
  NullSink output;
  NullSink diagnostics;
  for (auto _ : state) {
    int status = netsift::RunNetsift("bench.nsc", &fs, &output, &diagnostics);
    if (status != 0) {
      state.SkipWithError("netsift ended with an error");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(f.list.size()));
  state.counters["route_bytes"] =
      static_cast<double>(fs.ContentOf("route.cfg").size());
}
BENCHMARK(BM_Run)
    // 0 full, 1 none, 2 r10, 3 r1000, 4 full nested, 5 none nested,
    // 6 full as hpt with node patterns, 7 with net patterns
    ->ArgName("set")
    ->DenseRange(0, 7)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
