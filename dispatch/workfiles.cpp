#include "dispatch/workfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/same_file.h"
#include "platform/cp437.h"

namespace dispatch {

const char kWorkDir[] = "\x92\x92\x92\x92\x92\x92\x92\x92.DIR";
const char kStagingFile[] = "QVX_____.OK";

namespace {

constexpr char kRunSuffix[] = ".RUN";  // a run's directory: eight hex digits and this
constexpr int kRunDigits = 8;

int home_fd = -1;     // the mailbox directory, while a run directory is current
int run_fd = -1;      // this run's directory, locked while it lives
std::string run_name;  // its name in the work directory

// Exactly as the program spells it: a case-insensitive lookup could find
// some other directory whose name differs only in case.
std::string host_name() { return platform::cp437::to_utf8(kWorkDir); }

int open_real_directory() {
  return ::open(host_name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The work directory, open and locked: making and removing run directories,
// and the work directory itself, happen under this lock, so that no run
// takes another's fresh directory for an abandoned one, and none removes
// the work directory while another makes its own in it. -1 with errno set
// when the name is no real directory (or, without create, none at all).
int open_locked_work_dir(bool create) {
  for (int tries = 0; tries < 4; ++tries) {
    if (create) ::mkdir(host_name().c_str(), 0700);  // private: no other user may put anything in the way
    const int fd = open_real_directory();
    if (fd < 0) return -1;
    struct stat open_dir, named;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &open_dir) == 0 && ::lstat(host_name().c_str(), &named) == 0 &&
        common::same_file(open_dir, named))
      return fd;
    ::close(fd);  // removed by another run while this one waited: again
  }
  errno = ENOENT;
  return -1;
}

std::vector<std::string> entry_names(int fd) {
  std::vector<std::string> names;
  const int listing = ::dup(fd);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

// Deletes every entry of the open directory but subdirectories. Entries are
// removed relative to the directory itself, so nothing is followed, and
// unlinking needs no write permission on the entry (no read-only bit to
// clear, which would change the file a planted link points to).
void clean_directory(int fd) {
  for (const std::string& name : entry_names(fd)) ::unlinkat(fd, name.c_str(), 0);
}

bool is_run_name(const std::string& name) {
  if (name.size() != kRunDigits + std::strlen(kRunSuffix) || name.compare(kRunDigits, std::string::npos, kRunSuffix) != 0)
    return false;
  for (int i = 0; i < kRunDigits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[static_cast<std::size_t>(i)]))) return false;
  return true;
}

// Run directories whose lock nobody holds: their runs were killed.
void remove_abandoned_runs(int work) {
  for (const std::string& name : entry_names(work)) {
    if (!is_run_name(name) || name == run_name) continue;
    const int fd = ::openat(work, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      clean_directory(fd);
      ::unlinkat(work, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
}

void drop_run_dir() {
  if (run_fd >= 0) ::close(run_fd);
  run_fd = -1;
  run_name.clear();
}

// Whether the run directory held is still the one under its name.
bool run_dir_in_place(int work) {
  struct stat held, named;
  return run_fd >= 0 && ::fstat(run_fd, &held) == 0 &&
         ::fstatat(work, run_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && common::same_file(held, named);
}

// This run's directory, made under a fresh name and locked; false when
// none can be made.
bool make_run_dir(int work) {
  drop_run_dir();
  for (int tries = 0; tries < 16; ++tries) {
    unsigned int number = 0;
    if (::getrandom(&number, sizeof number, 0) != sizeof number) number ^= static_cast<unsigned>(::getpid()) + tries;
    char name[kRunDigits + sizeof kRunSuffix];
    std::snprintf(name, sizeof name, "%08X%s", number, kRunSuffix);
    if (::mkdirat(work, name, 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const int fd = ::openat(work, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (fd >= 0) ::close(fd);
      ::unlinkat(work, name, AT_REMOVEDIR);
      return false;
    }
    run_fd = fd;
    run_name = name;
    return true;
  }
  return false;
}

void go_home() {
  if (home_fd < 0) return;
  (void)::fchdir(home_fd);
  ::close(home_fd);
  home_fd = -1;
}

}  // namespace

std::optional<WorkDir> WorkDir::make(std::string* why) {
  struct stat status;
  const bool existed = ::lstat(host_name().c_str(), &status) == 0;
  const int work = open_locked_work_dir(true);
  if (work < 0) {
    const bool taken = existed && (errno == ELOOP || errno == ENOTDIR);
    if (why)
      *why = taken ? std::string(kWorkDir) + " is a link or a file, not a directory"
                   : std::string("Can't create the work directory ") + kWorkDir;
    return std::nullopt;
  }
  clean_directory(work);
  remove_abandoned_runs(work);
  const bool ready = run_dir_in_place(work) || make_run_dir(work);
  ::close(work);
  const int fd = ready ? ::dup(run_fd) : -1;
  if (fd < 0) {
    if (why) *why = std::string("Can't create the work directory ") + kWorkDir;
    return std::nullopt;
  }
  clean_directory(fd);
  return WorkDir(fd);
}

WorkDir::WorkDir(WorkDir&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WorkDir::~WorkDir() {
  if (fd_ >= 0) ::close(fd_);
}

std::string WorkDir::path_of(const std::string& name) { return host_name() + "/" + run_name + "/" + name; }

WorkDir::Inside::Inside(const WorkDir& dir) {
  if (home_fd >= 0) return;
  const int home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (home < 0) return;
  if (::fchdir(dir.fd()) != 0) {
    ::close(home);
    return;
  }
  home_fd = home;
  entered_ = true;
}

WorkDir::Inside::~Inside() {
  if (entered_) go_home();
}

void remove_work_dir() {
  // The program may end while the job works inside its directory.
  go_home();
  const int work = open_locked_work_dir(false);
  if (work < 0) {
    drop_run_dir();
    return;
  }
  if (run_dir_in_place(work)) {
    clean_directory(run_fd);
    ::unlinkat(work, run_name.c_str(), AT_REMOVEDIR);
  }
  drop_run_dir();
  clean_directory(work);
  remove_abandoned_runs(work);
  ::rmdir(host_name().c_str());  // fails while another run has its directory there
  ::close(work);
}

void reset_work_files() {
  if (home_fd >= 0) ::close(home_fd);
  home_fd = -1;
  drop_run_dir();
}

}  // namespace dispatch
