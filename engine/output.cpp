#include "engine/output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "common/same_file.h"

namespace engine {

namespace {

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr int kAppendOpens = 3;  // a file found removed is opened again, twice at most

bool is_own_regular_file(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// Opens name, never through a link, and looks at what it opened: -1 with
// errno set when either fails.
int open_no_follow(const char* name, int access, struct stat& status) {
  // Non-blocking, so that a pipe planted under the name cannot stall the open.
  const int fd = ::open(name, access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0 || ::fstat(fd, &status) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// EMLINK for a file with other links, EINVAL for anything else that is not
// a regular file, else 0.
int not_own_file(const struct stat& status) {
  if (is_own_regular_file(status)) return 0;
  return S_ISREG(status.st_mode) ? EMLINK : EINVAL;
}

// fd once it may be written (error 0), else closed and -1 with errno error.
int keep_open(int fd, int error) {
  if (error) {
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Opens name, never through a link, only when it is a regular single-link
// file; -1 with errno ELOOP for a link, else that of not_own_file().
int open_own_file(const char* name, int access) {
  struct stat status;
  const int fd = open_no_follow(name, access, status);
  return fd < 0 ? -1 : keep_open(fd, not_own_file(status));
}

// An append's descriptor, as the header says; from gets the file's length.
int open_append(const char* name, off_t& from) {
  for (int opens = 1;; ++opens) {
    struct stat status;
    const int fd = open_no_follow(name, O_WRONLY | O_APPEND | O_CREAT, status);
    if (fd < 0) return -1;
    const bool removed = status.st_nlink == 0;
    if (!removed || opens == kAppendOpens) {
      from = status.st_size;
      return keep_open(fd, removed ? ENOENT : not_own_file(status));
    }
    ::close(fd);
  }
}

// Whether a name that open_own_file refused is to get a new file: it is a
// link of either kind (it may have become one since it was looked at).
bool is_link_error(int error) { return error == ELOOP || error == EMLINK; }

// A file descriptor for name, following the rules of the header; created
// tells whether this open made the file (then nothing of an old one can
// stay behind what is written, and it needs no cut).
int open_descriptor(const char* name, output_mode mode, bool& created) {
  created = false;
  struct stat status;
  if (::lstat(name, &status) == 0) {
    if (is_own_regular_file(status)) {
      int fd = open_own_file(name, O_WRONLY);
      if (fd >= 0 && mode == output_mode::fresh && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
      }
      if (fd >= 0 || !is_link_error(errno)) return fd;
    } else if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
      errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
      return -1;
    }
    // A link of either kind: the name gets a new file, the target stays.
    if (::unlink(name) != 0 && errno != ENOENT) return -1;
  }
  const int fd = ::open(name, kCreateFlags, 0666);
  created = fd >= 0;
  return fd;
}

int finish(std::FILE* file, const output_closer& how) {
  bool ok = std::fflush(file) == 0;
  if (how.append_from >= 0) {
    // A write the caller made may have failed with nothing left to flush.
    ok = ok && !std::ferror(file);
    if (!ok) (void)::ftruncate(::fileno(file), how.append_from);
  }
  if (how.cut) {
    // After a failed write, where the file system stopped taking bytes: no
    // part of the old file may stay behind what was written.
    off_t end = ok ? ::ftello(file) : ::lseek(::fileno(file), 0, SEEK_CUR);
    ok = end >= 0 && ::ftruncate(::fileno(file), end) == 0 && ok;
  }
  int error = errno;
  ok = std::fclose(file) == 0 && ok;
  if (ok) return 0;
  errno = error;
  return EOF;
}

std::FILE* stream_for(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// The errno of a name that no output may take (a directory, a pipe, a
// device), else 0.
int refused_name(const char* name) {
  struct stat status;
  if (::lstat(name, &status) != 0 || S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) return 0;
  return S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
}

std::string directory_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash + 1);
}

// The name under which an open file can be linked into a directory.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file without a name in dir, which linkat can name later; -1 where the
// file system or the missing /proc cannot give one.
int open_unnamed(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat status;
  if (::stat(descriptor_path(fd).c_str(), &status) == 0) return fd;
  ::close(fd);
  return -1;
}

// Outputs become pending on the threads that write a scan's files too.
std::mutex pending_mutex;

std::vector<const pending_output*>& pending() {
  static std::vector<const pending_output*> outputs;
  return outputs;
}

// The stream of an append, with its closer.
unique_output append_output(const char* name) {
  off_t from = 0;
  std::FILE* file = stream_for(open_append(name, from), "ab");
  if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  return unique_output(file, output_closer{false, from});
}

}  // namespace

void output_closer::operator()(std::FILE* file) const { finish(file, *this); }

unique_output open_output(const char* name, output_mode mode) {
  // fopen's "x" is O_EXCL, which never follows a link; and a stream from
  // fopen costs no system call beyond the open, one from fdopen does.
  if (mode == output_mode::exclusive) return unique_output(std::fopen(name, "wbxe"), output_closer{false});
  if (mode == output_mode::append) return append_output(name);
  bool created;
  std::FILE* file = stream_for(open_descriptor(name, mode, created), "wb");
  return unique_output(file, output_closer{mode == output_mode::rewrite && !created});
}

int close_output(unique_output& output) {
  const output_closer how = output.get_deleter();
  std::FILE* file = output.release();
  return file ? finish(file, how) : 0;
}

std::FILE* open_for_update(const char* name) { return stream_for(open_own_file(name, O_RDWR), "r+b"); }

bool lock_output(std::FILE* file, const char* name) {
  // A file system without locks leaves only the exclusive creation.
  if (::flock(::fileno(file), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat open_file, named;
  return ::fstat(::fileno(file), &open_file) == 0 && ::lstat(name, &named) == 0 &&
         common::same_file(open_file, named);
}

pending_output::pending_output(std::string name, std::FILE* file) : name_(std::move(name)) {
  if (::fstat(::fileno(file), &created_) != 0) return;
  const std::lock_guard lock(pending_mutex);
  pending().push_back(this);
}

pending_output::~pending_output() {
  const std::lock_guard lock(pending_mutex);
  std::erase(pending(), this);
}

void pending_output::remove_if_unchanged() const {
  struct stat status;
  if (::lstat(name_.c_str(), &status) == 0 && common::same_file(status, created_)) ::unlink(name_.c_str());
}

staged_output::staged_output(std::string name) : name_(std::move(name)) {
  if (const int error = refused_name(name_.c_str())) {
    errno = error;
    return;
  }
  if (const int fd = open_unnamed(directory_of(name_)); fd >= 0) {
    file_ = unique_output(stream_for(fd, "wb"), output_closer{false});
    unnamed_ = file_ != nullptr;
    return;
  }
  file_ = open_output(name_.c_str());
  if (file_) written_.emplace(name_, file_.get());
}

staged_output::~staged_output() {
  file_.reset();
  if (written_) written_->remove_if_unchanged();
}

int staged_output::commit() {
  if (!unnamed_) {
    const int result = close_output(file_);
    if (result == 0) written_.reset();
    return result;
  }
  if (std::fflush(file_.get()) != 0) return EOF;
  const std::string path = descriptor_path(::fileno(file_.get()));
  // Another run may put a file under the name between the two steps.
  for (int tries = 0; ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW) != 0; ++tries) {
    if (errno != EEXIST || tries == 3) return EOF;
    if (const int error = refused_name(name_.c_str())) {
      errno = error;
      return EOF;
    }
    if (::unlink(name_.c_str()) != 0 && errno != ENOENT) return EOF;
  }
  return close_output(file_);
}

void remove_pending_outputs() {
  const std::lock_guard lock(pending_mutex);
  for (const pending_output* output : pending()) output->remove_if_unchanged();
}

}  // namespace engine
