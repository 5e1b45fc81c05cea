#include "dispatch/append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"

namespace dispatch {
namespace {

Appended append_to(int fd, std::string_view bytes) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return Appended::failed;
  if (!S_ISREG(status.st_mode)) return Appended::not_regular_file;
  if (status.st_nlink > 1) return Appended::other_links;
  if (write_all(fd, bytes)) return Appended::done;
  (void)::ftruncate(fd, status.st_size);
  return Appended::failed;
}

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
  return host ? append_to_path(*host, bytes) : Appended::failed;
}

Appended append_to_path(const std::string& host_path, std::string_view bytes) {
  // Non-blocking, so that a FIFO under the name cannot hold the job up.
  const int fd =
      ::open(host_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ELOOP) return Appended::symbolic_link;
    return errno == ENXIO ? Appended::not_regular_file : Appended::failed;
  }
  const Appended result = append_to(fd, bytes);
  ::close(fd);
  return result;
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
