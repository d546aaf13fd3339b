// The files, the temporary directory and the texts of testing.h, without
// anything of the program.
#include "testing.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace netsift {

namespace fs = std::filesystem;

// Gives tests real files, a scratch directory and a way to run without root. File system errors
// come back through stream state or error codes, and become test failures only where a test could
// not go on sensibly. RunUnprivileged forks when root, and the child reports back through its exit
// status alone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // Checked after close(), because buffered bytes may reach the disk only then and a full disk
  // would show up no earlier.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool Exists(const std::string& path) {
  std::error_code error;
  // symlink_status does not follow the link, so a dangling one still counts as there.
  return fs::exists(fs::symlink_status(path, error));
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir(std::string_view purpose) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::random_device random;
  for (int attempt = 0; !error && attempt < 100 && !made_; ++attempt) {
    const fs::path candidate = base / ("netsift-" + std::string(purpose) + "-" +
                                       std::to_string(random()));
    std::error_code taken;
    // False without an error when the name exists already, so the loop draws another number, up to
    // 100 times.
    made_ = fs::create_directory(candidate, taken);
    if (made_) path_ = candidate.string();
  }
  if (!made_) {
    ADD_FAILURE() << "no temporary directory in " << base.string() << ": "
                  << error.message();
    path_ = "/nonexistent";
  }
}

TempDir::~TempDir() {
  if (!made_) return;
  std::error_code error;
  // A directory without write permission keeps its entries, and a
  // read-only file cannot go on Windows: both are opened up first. A link
  // is left as it is, whatever it points to.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::recursive_directory_iterator it(path_, error), end;
       !error && it != end; it.increment(error)) {
    // Kept apart from `error`, which ends the loop: one entry that cannot be changed must not stop
    // the walk.
    std::error_code ignored;
    if (it->is_symlink(ignored)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add,
                    ignored);
  }
  error.clear();
  fs::remove_all(path_, error);
  if (error) {
    std::fprintf(stderr, "cleanup of %s: %s\n", path_.c_str(),
                 error.message().c_str());
  }
}

#ifndef _WIN32
bool DropPrivileges() {
  if (geteuid() != 0) return true;  // already unprivileged
  // The user goes last: once setuid has given up root, the groups could no longer be changed.
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
         setuid(kNobody) == 0;
}

void RunUnprivileged(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  // The child inherits unflushed buffers, and the same text would otherwise be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  if (pid == 0) {
    if (!DropPrivileges()) _exit(2);
    body();
    std::fflush(stdout);
    // _exit skips the exit handlers and static destructors copied from the parent, and does not
    // flush stdio, hence the flush before it. Status 1 means failed expectations, 2 a failed drop.
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal stops here, since its exit status means nothing.
  ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child did not end";
  ASSERT_NE(WEXITSTATUS(status), 2)
      << "cannot switch from root to uid/gid " << kNobody << " (nobody)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged child failed";
}
#endif

std::string ShowLineEnds(std::string_view text) {
  std::string shown;
  // "a\r\n" becomes "a<CR><LF>", all on one line.
  for (char c : text) {
    if (c == '\r') {
      shown += "<CR>";
    } else if (c == '\n') {
      shown += "<LF>";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace netsift
