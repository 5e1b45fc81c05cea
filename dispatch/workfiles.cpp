#include "dispatch/workfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos.h"

namespace dispatch {

const char kWorkDir[] = "\x92\x92\x92\x92\x92\x92\x92\x92.DIR";
const char kStagingFile[] = "QVX_____.OK";

namespace {

bool staging_kept = false;
int home_fd = -1;  // the mailbox directory, while the work directory is current

// Exactly as the program spells it: a case-insensitive lookup could find
// some other directory whose name differs only in case.
std::string host_name() { return platform::cp437::to_utf8(kWorkDir); }

int open_real_directory() {
  return ::open(host_name().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Deletes every entry of the open directory but subdirectories. Entries are
// removed relative to the directory itself, so nothing is followed, and
// unlinking needs no write permission on the entry (no read-only bit to
// clear, which would change the file a planted link points to).
void clean_directory(int fd) {
  const int listing = ::dup(fd);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) ::unlinkat(fd, name.c_str(), 0);
}

void go_home() {
  if (home_fd < 0) return;
  (void)::fchdir(home_fd);
  ::close(home_fd);
  home_fd = -1;
}

}  // namespace

std::optional<WorkDir> WorkDir::make(std::string* why) {
  // Private: no other user may put anything in the way of the job's files.
  const bool made = ::mkdir(host_name().c_str(), 0700) == 0;
  const int fd = open_real_directory();
  if (fd < 0) {
    const bool taken = !made && (errno == ELOOP || errno == ENOTDIR);
    if (why)
      *why = taken ? std::string(kWorkDir) + " is a link or a file, not a directory"
                   : std::string("Can't create the work directory ") + kWorkDir;
    return std::nullopt;
  }
  WorkDir dir(fd);
  dir.clean();
  return dir;
}

WorkDir::WorkDir(WorkDir&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WorkDir::~WorkDir() {
  if (fd_ >= 0) ::close(fd_);
}

void WorkDir::clean() const { clean_directory(fd_); }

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
  // The program may end while the job works inside the work directory.
  go_home();
  const int fd = open_real_directory();
  if (fd < 0) return;
  clean_directory(fd);
  ::close(fd);
  ::rmdir(host_name().c_str());
}

void remove_work_files() {
  remove_work_dir();
  if (!staging_kept) platform::unlink(kStagingFile);
}

void keep_staging_file(bool keep) { staging_kept = keep; }

void reset_work_files() {
  staging_kept = false;
  if (home_fd >= 0) ::close(home_fd);
  home_fd = -1;
}

}  // namespace dispatch
