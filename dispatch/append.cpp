/*
 * Appends bytes to files that other programs may own or read, and reports the outcome as one
 * Appended value. A DOS name is first turned into a host path, and every append then ends in the
 * same open, write and close. Import files get a lock around that sequence, taken by a local
 * object and released when it goes out of scope.
 */
#include "dispatch/append.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/output.h"
#include "platform/dos.h"

namespace dispatch {
namespace {

// What a refused append's errno says (engine/output.h).
Appended refusal(int error) {
  switch (error) {
    case ELOOP: return Appended::symbolic_link;
    case EMLINK: return Appended::other_links;
    case EINVAL:
    case ENXIO: return Appended::not_regular_file;
    default: return Appended::failed;
  }
}

Appended append_host(const std::string& host, std::string_view bytes) {
  engine::unique_output out = engine::open_output(host.c_str(), engine::output_mode::append);
  if (!out) return refusal(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  // close_output stands before written so that the stream is closed even after a short write; its
  // result counts because buffered bytes may fail only then.
  return engine::close_output(out) == 0 && written ? Appended::done : Appended::failed;
}

constexpr int kLockTries = 500;  // 10 ms apart: a mailbox holds its lock while it reads one message
constexpr useconds_t kLockPause = 10000;

// The mailbox program's lock beside an import file, held while it lives.
// A lock that stays taken for all the tries (left by a mailbox program
// that died) is waited for no longer.
class MailboxLock {
 public:
  explicit MailboxLock(const std::string& import_file) : name_(lock_name(import_file)) {
    for (int tries = 0; tries < kLockTries; ++tries) {
      // O_EXCL makes creating the file and testing for it one step, so two programs cannot both
      // succeed. The file's existence is the lock, so its descriptor is closed at once.
      const int fd = ::open(name_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::close(fd);
        held_ = true;
        return;
      }
      // Waiting helps only against a lock that exists; another error, such as a missing directory,
      // ends the tries.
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
    // A dot before the last slash belongs to a directory: /a.b/mail gives /a.b/mail.lck.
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
    // Zero bytes written counts as failure, or the loop might never end.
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
  // The lock needs a name: an unnamed temporary would be destroyed, and the lock released, before
  // the append.
  const MailboxLock lock(host_path);
  return append_host(host_path, bytes);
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
