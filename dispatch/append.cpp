#include "dispatch/append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "platform/dos.h"

namespace dispatch {
namespace {

// removed, when given, tells whether the file was found removed since it
// was opened (no link left): then nothing is written.
Appended append_to(int fd, std::string_view bytes, bool* removed) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return Appended::failed;
  if (removed && (*removed = status.st_nlink == 0)) return Appended::failed;
  if (!S_ISREG(status.st_mode)) return Appended::not_regular_file;
  if (status.st_nlink > 1) return Appended::other_links;
  if (write_all(fd, bytes)) return Appended::done;
  (void)::ftruncate(fd, status.st_size);
  return Appended::failed;
}

Appended append_host(const std::string& host, std::string_view bytes, bool* removed = nullptr) {
  // Non-blocking, so that a FIFO under the name cannot hold the job up.
  const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return Appended::symbolic_link;
    return errno == ENXIO ? Appended::not_regular_file : Appended::failed;
  }
  const Appended result = append_to(fd, bytes, removed);
  ::close(fd);
  return result;
}

constexpr int kLockTries = 500;  // 10 ms apart: a mailbox holds its lock while it reads one message
constexpr useconds_t kLockPause = 10000;
constexpr int kReopens = 3;

// The mailbox program's lock beside an import file, held while it lives.
// A lock that stays taken for all the tries (left by a mailbox program
// that died) is waited for no longer.
class MailboxLock {
 public:
  explicit MailboxLock(const std::string& import_file) : name_(lock_name(import_file)) {
    for (int tries = 0; tries < kLockTries; ++tries) {
      const int fd = ::open(name_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        held_ = true;
        return;
      }
      if (errno != EEXIST) return;
      ::usleep(kLockPause);
    }
  }
  ~MailboxLock() {
    if (held_) ::unlink(name_.c_str());
  }
  MailboxLock(const MailboxLock&) = delete;
  MailboxLock& operator=(const MailboxLock&) = delete;

 private:
  // mail.in: mail.lck; MAIL.IN: MAIL.LCK.
  static std::string lock_name(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    std::size_t end = file.rfind('.');
    if (end == std::string::npos || (slash != std::string::npos && end < slash)) end = file.size();
    const bool upper = end + 1 < file.size() && std::isupper(static_cast<unsigned char>(file[end + 1]));
    return file.substr(0, end) + (upper ? ".LCK" : ".lck");
  }

  std::string name_;
  bool held_ = false;
};

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Appended append_bytes(const char* dos_name, std::string_view bytes) {
  const auto host = platform::host_path(dos_name);
  return host ? append_host(*host, bytes) : Appended::failed;
}

Appended append_import(const char* dos_name, std::string_view bytes) {
  const auto host = platform::host_path(dos_name);
  return host ? append_import_at(*host, bytes) : Appended::failed;
}

Appended append_import_at(const std::string& host_path, std::string_view bytes) {
  const MailboxLock lock(host_path);
  for (int opens = 1;; ++opens) {
    bool removed = false;
    const Appended result = append_host(host_path, bytes, &removed);
    if (!removed || opens == kReopens) return result;
  }
}

std::string why_not(Appended result, std::string_view name) {
  const std::string file(name);
  switch (result) {
    case Appended::symbolic_link: return file + " is a symbolic link";
    case Appended::other_links: return file + " has other links";
    case Appended::not_regular_file: return file + " is not a regular file";
    case Appended::done:
    case Appended::failed: break;
  }
  return "Can't write " + file;
}

}  // namespace dispatch
