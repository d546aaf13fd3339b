// Fault tests on the built program: one table of cases, each run in a fresh
// temporary directory. Every case states the exit status, what
// standard error must say (the "Error N" line, or the exact text),
// and the bytes of the route file afterwards (a failed run leaves the
// old route file as it was, and no new file beside it).
//
// The directory of every case:
//   cfg.nsc            the configuration (unless a case names another)
//   nl/NODELIST.045    the nodelist
//   routes/route.cfg   the route file, "old routes" CR LF before the run

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char kOldRoutes[] = "old routes\r\n";
constexpr char kHead[] =
    "nodelist,nl,NODELIST.045\r\noutput,routes\\route.cfg\r\n";
constexpr uid_t kNobody = 65534;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text with control bytes shown, for messages.
std::string Show(const std::string& text, std::size_t limit = 400) {
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  if (text.size() > limit) shown += "... (" + std::to_string(text.size()) + " bytes)";
  return shown;
}

// A fresh directory with the case's layout, removed at the end.
class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/netsift-fault-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::perror("mkdtemp");
    root_ = pattern;
    // Reachable for an unprivileged runner.
    chmod(root_.c_str(), 0755);
    MakeDirectory("nl");
    MakeDirectory("routes");
    Write("routes/route.cfg", kOldRoutes);
  }
  ~Sandbox() {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root_, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                      error);
    }
    fs::remove_all(root_, error);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return root_; }
  std::string operator/(const std::string& name) const {
    return root_ + "/" + name;
  }

  void MakeDirectory(const std::string& name, mode_t mode = 0755) const {
    mkdir((*this / name).c_str(), mode);
    chmod((*this / name).c_str(), mode);
  }
  void Write(const std::string& name, const std::string& content,
             mode_t mode = 0644) const {
    const std::string path = *this / name;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << content;
    }
    chmod(path.c_str(), mode);
  }
  std::string Read(const std::string& name) const { return ReadFile(*this / name); }
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat((*this / name).c_str(), &st) == 0;
  }
  std::vector<std::string> Entries(const std::string& name) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(*this / name, error)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The nodelist of the case; kept to check it is unharmed afterwards.
  void WriteNodelist(const std::string& content) {
    nodelist_ = content;
    Write("nl/NODELIST.045", content);
  }
  const std::string& nodelist() const { return nodelist_; }
  void WriteConfig(const std::string& content) const {
    Write("cfg.nsc", content);
  }

 private:
  std::string root_;
  std::string nodelist_;
};

// How the program is started.
enum class How {
  kNormal,
  kUnprivileged,        // as "nobody" when the test runs as root
  kStdoutClosed,        // with descriptor 1 closed
  kStdoutPipeClosed,    // standard output a pipe whose reader closed at once
  kStdoutPipeHeadOne,   // a reader that takes one byte and closes
  kKillMidWalk,         // SIGKILL once the new route file has 1 MiB
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string detail;  // what the runner saw (the kill)
};

// In the child: gives up root for the unprivileged user. Returns false
// when that is not possible.
bool DropPrivileges() {
  if (geteuid() != 0) return true;  // already unprivileged
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
         setuid(kNobody) == 0;
}

// Whether an unprivileged run can show refused permissions here; the reason
// when it cannot.
std::string UnprivilegedRunProblem(const Sandbox& box) {
  box.Write(".probe", "x", 0000);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!DropPrivileges()) _exit(2);
    if (access(NETSIFT_BINARY, X_OK) != 0) _exit(3);
    if (access((box / ".probe").c_str(), R_OK) == 0) _exit(4);
    _exit(0);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  unlink((box / ".probe").c_str());
  const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  switch (code) {
    case 0: return "";
    case 2: return "cannot switch from root to uid/gid 65534 (nobody)";
    case 3: return "the unprivileged user cannot execute " NETSIFT_BINARY;
    case 4: return "permission bits are not enforced for this user (e.g. CAP_DAC_OVERRIDE)";
    default: return "the permission probe failed";
  }
}

std::string NewRouteFileBeside(const Sandbox& box) {
  for (const std::string& name : box.Entries("routes")) {
    if (name != "route.cfg") return "routes/" + name;
  }
  return "";
}

Outcome RunProgram(const Sandbox& box, const std::vector<std::string>& args, How how) {
  const std::string outPath = box / ".stdout";
  const std::string errPath = box / ".stderr";
  int pipeFds[2] = {-1, -1};
  const bool usePipe = how == How::kStdoutPipeClosed ||
                       how == How::kStdoutPipeHeadOne ||
                       how == How::kKillMidWalk;
  if (usePipe && pipe(pipeFds) != 0) std::perror("pipe");
  if (how == How::kStdoutPipeClosed) {
    close(pipeFds[0]);  // the reader is gone before the program starts
    pipeFds[0] = -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(box.root().c_str()) != 0) _exit(127);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    if (usePipe) {
      dup2(pipeFds[1], 1);
      close(pipeFds[1]);
      if (pipeFds[0] >= 0) close(pipeFds[0]);
    } else if (how == How::kStdoutClosed) {
      close(1);
    } else {
      const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      close(out);
    }
    // The program must cope with a closed pipe itself.
    signal(SIGPIPE, SIG_DFL);
    if (how == How::kUnprivileged && !DropPrivileges()) _exit(125);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
#ifdef NETSIFT_EMULATOR
    // A binary for another processor runs under its emulator.
    copies.insert(copies.begin(), NETSIFT_BINARY);
    std::string program = NETSIFT_EMULATOR;
#else
    std::string program = NETSIFT_BINARY;
#endif
    argv.push_back(program.data());
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (usePipe) close(pipeFds[1]);

  Outcome o;
  int wstatus = 0;
  if (how == How::kStdoutPipeHeadOne) {
    char byte;
    const ssize_t n = read(pipeFds[0], &byte, 1);
    o.detail = "the reader took " + std::to_string(n) + " byte";
    close(pipeFds[0]);
    waitpid(pid, &wstatus, 0);
  } else if (how == How::kKillMidWalk) {
    // Standard output is a pipe that nobody reads: once it is full the run
    // waits in the middle of the walk and cannot end, so the kill meets it
    // mid-walk for certain. The kill comes once the new route file beside
    // the old one holds at least 1 MiB (the writer's first buffer).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool exited = false;
    for (;;) {
      if (waitpid(pid, &wstatus, WNOHANG) == pid) {
        exited = true;
        o.detail = "the run ended before the kill";
        break;
      }
      const std::string temp = NewRouteFileBeside(box);
      struct stat st;
      if (!temp.empty() && stat((box / temp).c_str(), &st) == 0 &&
          st.st_size >= (1 << 20)) {
        o.detail = "killed with " + temp + " at " + std::to_string(st.st_size) + " bytes";
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        o.detail = "no new route file of 1 MiB within 120 s";
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
    }
    close(pipeFds[0]);
  } else {
    if (pipeFds[0] >= 0) close(pipeFds[0]);
    waitpid(pid, &wstatus, 0);
  }
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (!usePipe && how != How::kStdoutClosed) o.out = ReadFile(outPath);
  o.err = ReadFile(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
  return o;
}

// An error line begins with "Error N" (N not followed by a digit), the
// last line of standard error.
bool EndsWithErrorLine(const std::string& err, int number) {
  if (err.empty() || err.back() != '\n') return false;
  const std::size_t start = err.rfind('\n', err.size() - 2);
  const std::string last =
      err.substr(start == std::string::npos ? 0 : start + 1);
  const std::string prefix = "Error " + std::to_string(number);
  return last.starts_with(prefix) &&
         (last.size() == prefix.size() || last[prefix.size()] < '0' ||
          last[prefix.size()] > '9');
}

struct FaultCase {
  std::string name = {};
  std::function<void(Sandbox&)> setup = {};
  int status = 0;
  // When set, standard error is exactly this; otherwise it is empty after
  // status 0 and ends with the "Error N" line after an error number.
  std::optional<std::string> err = std::nullopt;
  // The bytes of routes/route.cfg afterwards.
  std::string routeFile = kOldRoutes;
  std::vector<std::string> args = {"cfg.nsc"};
  How how = How::kNormal;
  // Checks of the case's own.
  std::function<void(const Sandbox&, const Outcome&)> extra = {};
  // Whether routes/ may hold another file afterwards (only after a kill).
  bool leftoverAllowed = false;
};

// ---- nodelists and their route files ------------------------------------

constexpr char kSkipped[] = "Skipped unsafe node number in nodelist line ";

// A host block of `nodes` node lines, with the route file it gives.
struct Block {
  std::string nodelist;
  std::string routes;
};

Block HostBlock(int nodes) {
  Block b;
  b.nodelist = "Zone,2,Europe\r\nHost,240,Net\r\n";
  b.routes = " \r\nroute-to 2:240/1.0  2:240/0.*";
  for (int i = 1; i <= nodes; ++i) {
    const std::string n = std::to_string(i % 65000 + 1);
    b.nodelist += "," + n + ",Sys_" + n + ",Town,Sysop,1-2-3,9600\r\n";
    b.routes += " 2:240/" + n + ".*";
  }
  return b;
}

const char kHostRoute[] = "hostroute,2:240,2:240/1\r\n";

bool IsUnsafe(unsigned char c) {
  return c < 32 || c == 127 || c == ' ' || c == ';' || c == '*' ||
         c == '?' || c == ':' || c == '/' || c == '.' || c == '@';
}

std::vector<FaultCase> Cases() {
  std::vector<FaultCase> cases;
  const std::string smallNodelist = "Zone,2,x\r\n,1,x\r\n,2,x\r\n";
  const std::string smallRoutes =
      " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/2.*";
  const auto standard = [smallNodelist](const std::string& config) {
    return [smallNodelist, config](Sandbox& box) {
      box.WriteNodelist(smallNodelist);
      box.WriteConfig(config);
    };
  };
  const std::string zoneRoute = "zoneroute,2,1:1/1\r\n";

  // ---- the route file ----
  cases.push_back({.name = "NormalRunReplacesTheRouteFile",
                   .setup = standard(kHead + zoneRoute),
                   .routeFile = smallRoutes});
  cases.push_back({.name = "RouteFileOnDevFull",
                   .setup = standard("nodelist,nl,NODELIST.045\r\noutput,/dev/full\r\n" + zoneRoute),
                   .status = 61});
  cases.push_back({
      .name = "ReadOnlyRouteFile",
      .setup =
          [standard, zoneRoute](Sandbox& box) {
            standard(kHead + zoneRoute)(box);
            // The directory would let a new file be made and renamed: the
            // refusal comes from the route file's own bits.
            box.MakeDirectory("routes", 0777);
            chmod((box / "routes/route.cfg").c_str(), 0444);
          },
      .status = 75,
      .how = How::kUnprivileged});
  cases.push_back({.name = "RouteFileInMissingDirectory",
                   .setup = standard("nodelist,nl,NODELIST.045\r\noutput,nodir\\route.cfg\r\n" + zoneRoute),
                   .status = 76,
                   .extra = [](const Sandbox& box, const Outcome&) {
                     EXPECT_FALSE(box.Exists("nodir"));
                   }});
  cases.push_back({.name = "RouteFileNamesTheNodelist",
                   .setup = standard("nodelist,nl,NODELIST.045\r\noutput,NL\\nodelist.045\r\n" + zoneRoute),
                   .status = 55});

  // ---- the configuration ----
  cases.push_back({.name = "ConfigurationIsADirectory",
                   .setup = standard(kHead + zoneRoute),
                   .status = 75,
                   .args = {"nl"}});
  cases.push_back({.name = "UnreadableConfiguration",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         chmod((box / "cfg.nsc").c_str(), 0200);
                       },
                   .status = 75,
                   .how = How::kUnprivileged});
  cases.push_back({.name = "MissingConfiguration",
                   .setup = standard(kHead + zoneRoute),
                   .status = 53,
                   .args = {"missing.nsc"}});
  cases.push_back({.name = "ConfigurationNamedWithStar",
                   .setup =
                       [standard, zoneRoute](Sandbox& box) {
                         standard(kHead + zoneRoute)(box);
                         // Even a file of that very name is not opened.
                         box.WriteConfig(kHead + zoneRoute);
                         box.Write("cfg*.nsc", kHead + zoneRoute);
                       },
                   .status = 64,
                   .args = {"cfg*.nsc"}});

  // ---- nodelist contents ----
  cases.push_back({.name = "NodelistLineAtTheTextLimit",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1," + std::string(32747, 'x') + "\r\n,2\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "NodelistLineOverTheTextLimit",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2," + std::string(32748, 'x') + "\r\n,3\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .status = 15});
  cases.push_back({.name = "NodeLineWith254Commas",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2" + std::string(253, ',') + "\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "NodeLineWith255CommasInARoutedBlock",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2" + std::string(254, ',') + "\r\n,3\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .status = 6});
  cases.push_back({.name = "EndOfFileByteMidLine",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\r\n,1,x\r\n,2\x1a,x\r\n,3,x\r\n");
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "NulBytesMidLine",
                   .setup =
                       [zoneRoute](Sandbox& box) {
                         using namespace std::string_literals;
                         box.WriteNodelist(
                             "Zone,2,x\r\n"     // 1
                             ",1,a\0b\r\n"      // 2: NUL in the name
                             ",2\0,x\r\n"       // 3: NUL in the node
                             "Ho\0st,240\r\n"   // 4: repeats line 3's node
                             ",3,\0\r\n"s);     // 5
                         box.WriteConfig(kHead + zoneRoute);
                       },
                   .err = std::string("\n") + kSkipped + "3\n" + kSkipped + "4\n",
                   .routeFile = " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/3.*"});
  cases.push_back({.name = "LfOnlyLineEnds",
                   .setup =
                       [](Sandbox& box) {
                         box.WriteNodelist("Zone,2,x\n,1,x\n,2,x\n");
                         box.WriteConfig("nodelist,nl,NODELIST.045\noutput,routes\\route.cfg\nzoneroute,2,1:1/1\n");
                       },
                   .routeFile = smallRoutes});
  cases.push_back({.name = "MixedLineEnds",
                   .setup =
                       [](Sandbox& box) {
                         // The empty line between LF and CR repeats the
                         // node before it.
                         box.WriteNodelist("Zone,2,x\r\n,1,x\n,2,x\r,3,x\n\r,4,x");
                         box.WriteConfig("nodelist,nl,NODELIST.045\r\noutput,routes\\route.cfg\nzoneroute,2,1:1/1\r");
                       },
                   .routeFile = " \r\nroute-to 1:1/1.0  2:0/0.* 2:2/0.* 2:2/1.* 2:2/2.* 2:2/3.* 2:2/3.* 2:2/4.*"});
  {
    // Every byte but the line ends and the end-of-file byte, in the node
    // field and in the name field. Unsafe node numbers are skipped.
    std::string nodelist = "Zone,2,x\r\nHost,240,x\r\n";
    std::string routes = " \r\nroute-to 2:240/1.0  2:240/0.*";
    std::string err;
    bool columnAfterMark = true;
    int line = 2;
    for (int b = 0; b < 256; ++b) {
      if (b == '\r' || b == '\n' || b == 0x1a) continue;
      const char c = static_cast<char>(b);
      nodelist += std::string(",7") + c + "7,Sys" + c + "op,Town\r\n";
      ++line;
      // A comma ends the node field after "7".
      const std::string node = b == ',' ? "7" : std::string("7") + c + "7";
      if (b != ',' && IsUnsafe(static_cast<unsigned char>(b))) {
        err += std::string(columnAfterMark ? "\n" : "") + kSkipped + std::to_string(line) + "\n";
        columnAfterMark = false;
      } else {
        routes += " 2:240/" + node + ".*";
        columnAfterMark = true;
      }
    }
    cases.push_back({.name = "EveryByteInNodeAndNameFields",
                     .setup =
                         [nodelist](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(kHead + std::string(kHostRoute));
                         },
                     .err = err,
                     .routeFile = routes});
  }

  // ---- an interrupted run ----
  cases.push_back({
      .name = "KilledMidWalk",
      .setup =
          [](Sandbox& box) {
            // 200,000 node lines of long (safe) node numbers: about 24 MB
            // of nodelist and 21 MB of route file; 600 KB of block marks.
            std::string nodelist = "Zone,2,x\r\nHost,240,x\r\n";
            nodelist.reserve(25u << 20);
            const std::string tail(90, 'n');
            for (int i = 0; i < 200000; ++i) {
              nodelist += "," + std::to_string(100000 + i) + tail + ",Sys,Town,Op,1-2-3,9600\r\n";
            }
            box.WriteNodelist(nodelist);
            box.WriteConfig(kHead + std::string(kHostRoute));
          },
      .status = 128 + SIGKILL,
      .err = "",
      .how = How::kKillMidWalk,
      .extra =
          [](const Sandbox& box, const Outcome& o) {
            EXPECT_TRUE(o.detail.starts_with("killed")) << o.detail;
            // What the kill leaves: the old route file whole, and the new
            // file beside it, hidden (a dot file), which no later run
            // lists or reads.
            const std::string temp = NewRouteFileBeside(box);
            ASSERT_FALSE(temp.empty());
            EXPECT_TRUE(temp.starts_with("routes/.")) << temp;
            const std::string partial = box.Read(temp);
            EXPECT_GE(partial.size(), 1u << 20);
            EXPECT_TRUE(partial.starts_with(" \r\nroute-to 2:240/1.0  2:240/0.*"));
          },
      .leftoverAllowed = true});

  // ---- the console cannot be written ----
  {
    // 30,000 node lines: about 90 KB of block marks, more than the
    // console holds back, so writes fail in the middle of the walk.
    const Block block = HostBlock(30000);
    const auto setup = [block](Sandbox& box) {
      box.WriteNodelist(block.nodelist);
      box.WriteConfig(kHead + std::string(kHostRoute));
    };
    cases.push_back({.name = "StdoutClosed",
                     .setup = setup,
                     .routeFile = block.routes,
                     .how = How::kStdoutClosed});
    cases.push_back({.name = "StdoutPipeClosedAtOnce",
                     .setup = setup,
                     .routeFile = block.routes,
                     .how = How::kStdoutPipeClosed});
    cases.push_back({.name = "StdoutPipeReaderTakesOneByte",
                     .setup = setup,
                     .routeFile = block.routes,
                     .how = How::kStdoutPipeHeadOne});
  }

  // ---- route table capacity (error 9 at the 1001st route of one kind) ----
  {
    // Route i of each kind matches its own header line of the nodelist.
    std::string config = kHead;
    std::string nodelist;
    std::string routes;
    for (int i = 1; i <= 1000; ++i) {
      const std::string z = std::to_string(i);
      const std::string region = std::to_string(5000 + i);
      const std::string host = std::to_string(6000 + i);
      const std::string hub = std::to_string(7000 + i);
      config += "zoneroute," + z + ",1:1/" + z + "\r\n";
      config += "regioroute," + z + ":" + region + ",2:2/" + z + "\r\n";
      config += "hostroute," + z + ":" + host + ",3:3/" + z + "\r\n";
      config += "hubroute," + z + ":" + host + "/" + hub + ",4:4/" + z + "\r\n";
      nodelist += "Zone," + z + ",x\r\n,1,x\r\nRegion," + region + ",x\r\n,2,x\r\n" +
                  "Host," + host + ",x\r\n,3,x\r\nHub," + hub + ",x\r\n,4,x\r\n";
      routes += " \r\nroute-to 1:1/" + z + ".0  " + z + ":0/0.* " + z + ":" + z + "/0.* " + z + ":" + z + "/1.*";
      routes += " \r\nroute-to 2:2/" + z + ".0  " + z + ":" + region + "/0.* " + z + ":" + region + "/2.*";
      routes += " \r\nroute-to 3:3/" + z + ".0  " + z + ":" + host + "/0.* " + z + ":" + host + "/3.*";
      routes += " \r\nroute-to 4:4/" + z + ".0  " + z + ":" + host + "/" + hub + ".* " + z + ":" + host + "/4.*";
    }
    cases.push_back({.name = "ThousandRoutesOfEachKind",
                     .setup =
                         [config, nodelist](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(config);
                         },
                     .routeFile = routes});
    cases.push_back({.name = "ThousandAndFirstHubRoute",
                     .setup =
                         [config, nodelist](Sandbox& box) {
                           box.WriteNodelist(nodelist);
                           box.WriteConfig(config + "hubroute,1:6001/9999,4:4/9999\r\n");
                         },
                     .status = 9});
  }
  return cases;
}

// Test names and messages show a case by its name only.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, EndsAsTheTableSays) {
  const FaultCase& c = GetParam();
  Sandbox box;
  c.setup(box);
  if (c.how == How::kUnprivileged) {
    const std::string problem = UnprivilegedRunProblem(box);
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
  // macOS and FreeBSD have no device that is always full.
  struct stat devFull;
  if (c.name == "RouteFileOnDevFull" && stat("/dev/full", &devFull) != 0) {
    GTEST_SKIP() << "this host has no /dev/full";
  }

  const Outcome o = RunProgram(box, c.args, c.how);
  ASSERT_NE(o.status, 125) << "could not drop privileges";
  ASSERT_NE(o.status, 127) << "could not start " NETSIFT_BINARY;

  EXPECT_EQ(o.status, c.status) << Show(o.err) << " " << o.detail;
  if (c.err) {
    EXPECT_EQ(Show(o.err), Show(*c.err));
  } else if (c.status == 0) {
    EXPECT_EQ(Show(o.err), "");
  } else {
    EXPECT_TRUE(EndsWithErrorLine(o.err, c.status)) << Show(o.err);
  }

  const std::string routes = box.Read("routes/route.cfg");
  if (routes != c.routeFile) {
    ADD_FAILURE() << "route file\n  is " << Show(routes) << "\n  expected "
                  << Show(c.routeFile);
  }
  // The nodelist is only ever read.
  EXPECT_TRUE(box.Read("nl/NODELIST.045") == box.nodelist()) << "the nodelist changed";
  if (!c.leftoverAllowed) {
    EXPECT_EQ(box.Entries("routes"), std::vector<std::string>{"route.cfg"});
  }
  if (c.extra) c.extra(box, o);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return info.param.name;
                         });

}  // namespace
