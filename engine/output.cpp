#include "engine/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

bool is_own_regular_file(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// Opens an existing regular single-link file without truncating it; -1 when
// the name is not one (any more), with errno EAGAIN to have it replaced.
int open_in_place(const char* name) {
  int fd = ::open(name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? (errno = EAGAIN, -1) : -1;
  struct stat status;
  int error = ::fstat(fd, &status) != 0 ? errno : 0;
  if (!error && !is_own_regular_file(status)) {
    // Swapped for something else since it was looked at.
    error = S_ISREG(status.st_mode) ? EAGAIN : EINVAL;
  }
  if (error) {
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A file descriptor for name, following the rules of the header.
int open_descriptor(const char* name, output_mode mode) {
  if (mode == output_mode::exclusive) return ::open(name, kCreateFlags, 0666);
  struct stat status;
  if (::lstat(name, &status) == 0) {
    if (is_own_regular_file(status)) {
      int fd = open_in_place(name);
      if (fd >= 0 && mode == output_mode::fresh && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
      }
      if (fd >= 0 || errno != EAGAIN) return fd;
    } else if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
      errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
      return -1;
    }
    // A link of either kind: the name gets a new file, the target stays.
    if (::unlink(name) != 0 && errno != ENOENT) return -1;
  }
  return ::open(name, kCreateFlags, 0666);
}

int finish(std::FILE* file, bool cut) {
  bool ok = std::fflush(file) == 0;
  if (ok && cut) {
    off_t end = ::ftello(file);
    ok = end >= 0 && ::ftruncate(::fileno(file), end) == 0;
  }
  int error = errno;
  ok = std::fclose(file) == 0 && ok;
  if (ok) return 0;
  errno = error;
  return EOF;
}

}  // namespace

void output_closer::operator()(std::FILE* file) const { finish(file, cut); }

unique_output open_output(const char* name, output_mode mode) {
  int fd = open_descriptor(name, mode);
  if (fd < 0) return unique_output(nullptr, output_closer{});
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return unique_output(file, output_closer{mode == output_mode::rewrite});
}

int close_output(unique_output& output) {
  const bool cut = output.get_deleter().cut;
  std::FILE* file = output.release();
  return file ? finish(file, cut) : 0;
}

}  // namespace engine
