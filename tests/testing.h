// Helpers that the tests share: a fresh temporary directory, whole files
// read and written, the sample segment with its routes and the banner, an
// expected error stop, and a whole run on the in-memory file system.
//
// The files, the directory and the texts need nothing of the program and
// come with the library netsift_testing_base (tests/testing.cc), which the
// fault tests link; the run helpers come with netsift_testing
// (tests/run_on_fake.cc), which links the program's libraries.
#ifndef NETSIFT_TESTS_TESTING_H_
#define NETSIFT_TESTS_TESTING_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace netsift {

// ---- files and a temporary directory (netsift_testing_base) -------------

// The bytes of the file; "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Creates or empties the file and writes the bytes; a failure fails the
// test.
void WriteFile(const std::string& path, std::string_view content);

// Whether the name is there, as a link itself when it is one.
bool Exists(const std::string& path);

// The names in a directory, sorted, without "." and "..".
std::vector<std::string> NamesIn(const std::string& directory);

// A fresh directory, "netsift-<purpose>-<number>" in the host's temporary
// directory, removed with everything in it at the end: entries made
// read-only are made writable first, links are removed, never followed.
// When none can be made the test fails and path() names a directory that
// does not exist.
class TempDir {
 public:
  explicit TempDir(std::string_view purpose);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }

 private:
  std::string path_;
  bool made_ = false;
};

// ---- another user (netsift_testing_base; the drop on POSIX only) --------

// The user and group that a test running as root drops to: nobody.
inline constexpr int kNobody = 65534;

#ifndef _WIN32
// In a child process: gives up root for user and group nobody. True when
// the process is unprivileged now (also when it was already); false when
// that is not possible.
bool DropPrivileges();

// Runs `body` as a user to whom permission bits apply: at once when the
// test is not root, otherwise in a child process that has dropped to
// nobody, whose failed expectations (or failure to drop) fail the test.
// What `body` touches must be open to nobody.
void RunUnprivileged(const std::function<void()>& body);
#endif

// ---- texts -------------------------------------------------------------

// The two lines (and the empty one) with which every run begins, in UTF-8.
inline constexpr char kBanner[] =
    "\nNETSIFT 0.9\u00DF\n"
    "Use this software at your own risk / Benutzung auf eigene Gefahr\n\n";

// The sample segment: a zone with its gate, a region, a host with a hub of
// two nodes, a second host with one node, and the end-of-file byte.
inline constexpr char kSampleNodelist[] =
    ";A sample segment\r\n"
    "Zone,2,Europe,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    ",1,Zone_Gate,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    "Region,24,Germany,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    "Host,240,Net_240,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    "Hub,100,Hub_100,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    ",101,Node_101,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    ",102,Node_102,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    "Host,241,Net_241,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    ",1,Node_1,Somewhere,Sysop_Name,-Unpublished-,300,CM\r\n"
    "\x1a";

// The sample's three routes, as lines of a configuration.
inline constexpr char kSampleRoutes[] =
    "zoneroute,2,2:240/1\r\n"
    "hostroute,2:241,2:240/5\r\n"
    "hubroute,2:240/100,2:240/100\r\n";

// The route file that the sample's routes give on the sample segment
// (148 bytes; 133 with "nrm" for "route-to").
inline constexpr char kSampleRouteFile[] =
    " \r\n"
    "route-to 2:240/1.0  2:0/0.* 2:2/0.* 2:2/1.* \r\n"
    "route-to 2:240/100.0  2:240/100.* 2:240/101.* 2:240/102.* \r\n"
    "route-to 2:240/5.0  2:241/0.* 2:241/1.*";

// What the console shows of that walk, after "Using nodelist: ..."; the run
// ends its last line.
inline constexpr char kSampleWalkConsole[] =
    "netsifting zone-routing for zone 2\n"
    "\u25A0\u25A0 - DONE!\n"
    "netsifting hub-routing for hub: 2:240/100\n"
    "\u25A0\u25A0\u25A0 - DONE!\n"
    "netsifting host-routing for host: 2:241\n"
    "\u25A0\u25A0\n";

// The text with "\r" and "\n" shown as "<CR>" and "<LF>", for messages.
std::string ShowLineEnds(std::string_view text);

// ---- runs on the in-memory file system (netsift_testing) ---------------

class FakeFileSystem;

// Fails the test unless `body` ends with the error stop `number`.
void ExpectErrorStop(int number, const std::function<void()>& body);

// As ExpectErrorStop; returns the stop's error line ("Error N: ..."), or ""
// when there was none.
std::string ErrorStopLine(int number, const std::function<void()>& body);

// What a whole run on the fake file system left behind.
struct RunResult {
  int status = 0;
  std::string output;       // standard output, UTF-8
  std::string diagnostics;  // standard error, UTF-8
};

// `workingDirectory` is what the run names after a relative search found
// nothing, as main passes the process's own (empty: not known).
RunResult RunOnFake(std::string_view commandTail, FakeFileSystem* fs,
                    std::string_view workingDirectory = {});

}  // namespace netsift

#endif  // NETSIFT_TESTS_TESTING_H_
