// netsift_generate_nodelist: writes a synthetic nodelist of a given size and
// the benchmark configurations that go with it.
//
//   netsift_generate_nodelist --size 256M [--seed 1] [--headers 1000] [--dir
//   DIR]
//
// In DIR (default "."): nodelist/NODELIST.ddd, full.nsc, none.nsc, r10.nsc,
// r1000.nsc (each writing route-<set>.cfg in the directory NETSIFT runs in),
// and nodelist.stats (key=value counts for the checks of run_bench.sh).
// The same options give the same bytes.

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "nodelist_generator.h"

namespace {

using netsift_bench::GeneratedList;
using netsift_bench::RouteSet;

// Prints the reason, if there is one, and then the usage text, both to stderr. It returns 2, so
// main can end with "return Usage(...)"; a null reason, as --help passes, leaves out the first
// line.
int Usage(const char* why) {
  if (why != nullptr)
    std::fprintf(stderr, "netsift_generate_nodelist: %s\n", why);
  std::fprintf(stderr,
               "usage: netsift_generate_nodelist --size SIZE [--seed N] "
               "[--headers K] [--dir DIR]\n"
               "  SIZE: bytes, or with K, M, G (binary: 16M = 16777216)\n"
               "  K:    header lines of each kind, 1 to 1000 (default "
               "min(1000, SIZE / 16K))\n");
  return 2;
}

// Makes the last folder of the path only, so its parent must exist; that is why main makes DIR
// before DIR/nodelist. EEXIST counts as success, which lets a second run use the same DIR.
void MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make " + path + ": " +
                             std::strerror(errno));
  }
}

// The stream is checked once, after close: a failed open or write leaves its mark in the state,
// and close flushes what is still buffered, so a full disk shows up here too. Binary mode keeps
// the line ends as they are in text.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  netsift_bench::GeneratorOptions options;
  std::string dir = ".";
  bool haveSize = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the argument after the option and moves i onto it, so that the loop doesn't read the
    // value as an option. When nothing follows, it gives an empty view and leaves i alone.
    auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) return {};
      return argv[++i];
    };
    if (arg == "--size") {
      if (!netsift_bench::ParseSize(value(), &options.size)) {
        return Usage("bad --size");
      }
      haveSize = true;
    } else if (arg == "--seed") {
      std::string v(value());
      char* end = nullptr;
      options.seed = std::strtoull(v.c_str(), &end, 10);
      // The number must reach the end of the text, so "12x" is refused. The empty text needs its
      // own test, as there end points at the terminator as well.
      if (v.empty() || *end != '\0') return Usage("bad --seed");
    } else if (arg == "--headers") {
      std::string v(value());
      options.headersPerKind = std::atoi(v.c_str());
      // atoi gives 0 for a missing value or one without leading digits, so the lower bound refuses
      // those too.
      if (options.headersPerKind < 1 ||
          options.headersPerKind > netsift_bench::kRoutesPerKind) {
        return Usage("bad --headers");
      }
    } else if (arg == "--dir") {
      dir = std::string(value());
      if (dir.empty()) return Usage("bad --dir");
    } else if (arg == "-h" || arg == "--help") {
      return Usage(nullptr);
    } else {
      return Usage(("unknown argument " + std::string(arg)).c_str());
    }
  }
  // Checked after the loop, so the options can come in any order.
  if (!haveSize) return Usage("--size is required");
  if (options.size < 256 * 1024) return Usage("--size must be at least 256K");

  try {
    MakeDirectory(dir);
    MakeDirectory(dir + "/nodelist");
    // The file name depends on the day number, which depends on the seed:
    // write to a fixed name first and rename.
    const std::string scratch = dir + "/nodelist/generating.tmp";
    const auto start = std::chrono::steady_clock::now();
    GeneratedList list;
    {
      // The block closes the sink before the clock is read and the file renamed: the time includes
      // writing the list out, not just generating it.
      netsift_bench::FileSink sink(scratch);
      list = netsift_bench::GenerateNodelist(options, &sink);
      sink.Close();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    const std::string listPath = dir + "/nodelist/" + list.fileName;
    // Both names are in the same folder, so the rename copies no data, and it replaces a list of
    // the same name from an earlier run. Until then "NODELIST.*" can't match the unfinished file.
    if (std::rename(scratch.c_str(), listPath.c_str()) != 0) {
      throw std::runtime_error("cannot rename to " + listPath);
    }

    // Two of the configurations name the list with a wildcard, two exactly.
    struct Config {
      RouteSet set;
      bool wildcard;
    };
    const Config configs[] = {{RouteSet::kFull, true},
                              {RouteSet::kNone, false},
                              {RouteSet::kR10, false},
                              {RouteSet::kR1000, true}};
    for (const Config& c : configs) {
      // The set's name goes into both file names, so each configuration has a route file of its
      // own: "r10" gives r10.nsc and route-r10.cfg.
      std::string name(netsift_bench::RouteSetName(c.set));
      WriteText(dir + "/" + name + ".nsc",
                netsift_bench::MakeConfiguration(
                    list, c.set, options.seed, "nodelist",
                    c.wildcard ? "NODELIST.*" : list.fileName,
                    "route-" + name + ".cfg"));
    }

    std::string stats;
    // Appends one "key=value" line, such as "seed=1". It takes numbers only, so the file name is
    // added by hand below.
    auto add = [&](const char* key, unsigned long long v) {
      stats += key;
      stats += '=';
      stats += std::to_string(v);
      stats += '\n';
    };
    stats += "file=" + list.fileName + "\n";
    add("seed", options.seed);
    add("bytes", list.bytes);
    add("lines", list.lines);
    add("comment_lines", list.commentLines);
    add("data_lines", list.dataLines);
    add("zones", list.zones.size());
    add("regions", list.regions.size());
    add("hosts", list.hosts.size());
    add("hubs", list.hubs.size());
    add("node_lines", list.nodeLines);
    add("pvt_lines", list.pvtLines);
    add("hold_lines", list.holdLines);
    add("down_lines", list.downLines);
    add("max_node_number", list.maxNodeNumber);
    add("crc", list.crc);
    // Written last, after the list and the configurations: an earlier failure throws before the
    // counts are touched.
    WriteText(dir + "/nodelist.stats", stats);

    // The casts match the arguments to %llu, since printf converts nothing itself. The rate
    // divides by 1048576, the bytes of a MiB: 268435456 bytes in 2 s print as 128 MiB/s.
    std::printf(
        "%s: %llu bytes, %llu lines (%.1f bytes a line), %zu zones, %zu "
        "regions, %zu hosts, %zu hubs, %llu node/Pvt/Hold/Down lines; "
        "%.2f s (%.0f MiB/s)\n",
        listPath.c_str(), static_cast<unsigned long long>(list.bytes),
        static_cast<unsigned long long>(list.lines),
        static_cast<double>(list.bytes) / static_cast<double>(list.lines),
        list.zones.size(), list.regions.size(), list.hosts.size(),
        list.hubs.size(),
        static_cast<unsigned long long>(list.nodeLines + list.pvtLines +
                                        list.holdLines + list.downLines),
        seconds, static_cast<double>(list.bytes) / 1048576.0 / seconds);
  } catch (const std::exception& e) {
    // Failures of the work end with 1, apart from the 2 of a bad command line.
    std::fprintf(stderr, "netsift_generate_nodelist: %s\n", e.what());
    return 1;
  }
  return 0;
}
