/*
 * Finds the import file in the mailbox's configuration and delivers a job's bytes to it. Delivery
 * first looks whether the file exists: if so it appends under the lock, otherwise it builds a
 * complete temporary file and links it to the final name. If another program makes that name in
 * between, the link fails and delivery falls back to the append.
 */
#include "dispatch/linux_mailbox.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace dispatch {
namespace {

constexpr char kDefaultConfig[] = "/etc/ax25/fbb/fbb.conf";
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The temporary file beside the import file: a dot name the mailbox never
// reads, created with the mode a new import file would get.
int create_beside(const std::string& host_path, std::string& temp) {
  const auto slash = host_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : host_path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  // The directory is kept so that both names lie on one file system, as link requires:
  // /var/mail.in becomes /var/.mail.in.zoqXXXXXX, whose X's mkostemp replaces in place.
  temp = dir + "." + base + ".zoqXXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  // umask can be read only by setting it, so it is put back at once. With a mask of 022,
  // mkostemp's 0600 becomes 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

enum class Linked { done, exists, failed };

// The temporary name is removed on success too: a second link left behind would make later appends
// refuse the file.
Linked write_beside(const std::string& host_path, std::string_view bytes) {
  std::string temp;
  const int fd = create_beside(host_path, temp);
  if (fd < 0) return Linked::failed;
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // link, unlike rename, never replaces a file of that name.
  const Linked linked = !(written && closed)                      ? Linked::failed
                        : ::link(temp.c_str(), host_path.c_str()) == 0 ? Linked::done
                        : errno == EEXIST                         ? Linked::exists
                                                                  : Linked::failed;
  ::unlink(temp.c_str());
  return linked;
}

}  // namespace

std::string fbb_config_file() {
  const char* named = std::getenv("FBBCONF");
  return named && *named ? named : kDefaultConfig;
}

std::optional<std::string> fbb_import_file(const std::string& config) {
  std::ifstream in(config);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view text = trimmed(line);
    const auto equals = text.find('=');
    if (text.empty() || text[0] == '#' || equals == std::string_view::npos) continue;
    const std::string_view key = trimmed(text.substr(0, equals));
    // The view has no null at its end, so the length is tested first; that also keeps out longer
    // keys such as imports.
    if (key.size() != 6 || strncasecmp(key.data(), "import", 6) != 0) continue;
    const std::string_view value = trimmed(text.substr(equals + 1));
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
  }
  return std::nullopt;
}

Appended deliver_to(const std::string& host_path, std::string_view bytes) {
  struct stat status;
  // lstat sees a dangling link as existing, so that case goes to the append and its checks.
  if (::lstat(host_path.c_str(), &status) == 0 || errno != ENOENT) return append_import_at(host_path, bytes);
  switch (write_beside(host_path, bytes)) {
    case Linked::done: return Appended::done;
    case Linked::exists: return append_import_at(host_path, bytes);
    case Linked::failed: break;
  }
  return Appended::failed;
}

}  // namespace dispatch
