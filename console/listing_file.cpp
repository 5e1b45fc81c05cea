#include "console/listing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos.h"

namespace console {
namespace {

// "ÆÆÆÆÆÆÆÆ.FIL" as the host spells it (UTF-8).
constexpr std::string_view kHostName =
    "\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.FIL";
constexpr int kRowLimit = 100;  // a row read back holds at most 99 characters

std::string default_root, default_temp;  // empty: the real ones

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// The fallback directory, made if missing; empty when what is there could be
// reached or changed by another user.
std::string private_directory(const std::string& temp) {
  const std::string dir = temp + "/zoq-" + std::to_string(geteuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return dir;
}

}  // namespace

ListingFile::ListingFile(std::string root, std::string temp)
    : root_(std::move(root)), temp_(std::move(temp)) {}

void ListingFile::set_default_places(std::string root, std::string temp) {
  default_root = std::move(root);
  default_temp = std::move(temp);
}

ListingFile::ListingFile()
    : ListingFile(default_root.empty() ? platform::host_path("C:\\").value_or("/") : default_root,
                  default_temp.empty() ? temp_folder() : default_temp) {}

ListingFile::~ListingFile() { remove(); }

bool ListingFile::create() {
  remove();
  if (create_in(root_)) return true;
  const std::string dir = private_directory(temp_);
  return !dir.empty() && create_in(dir);
}

bool ListingFile::create_in(const std::string& dir) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += kHostName;
  // O_NOFOLLOW: a link planted under this name must not redirect the write.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  stream_ = fdopen(fd, "w+b");
  if (!stream_) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  path_ = std::move(path);
  return true;
}

void ListingFile::add(std::string_view row) {
  if (!stream_) return;
  std::fwrite(row.data(), 1, row.size(), stream_);
  std::fputs("\r\n", stream_);
}

void ListingFile::rewind() {
  if (stream_) std::rewind(stream_);
}

bool ListingFile::next(std::string& row) {
  char line[kRowLimit];
  if (!stream_ || !std::fgets(line, sizeof line, stream_)) return false;
  row = line;
  return true;
}

void ListingFile::remove() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

}  // namespace console
