#include "console/listing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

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

// A fresh private directory (mode 0700) under temp; empty when none can be made.
std::string fresh_private_directory(const std::string& temp) {
  std::string pattern = temp + "/zoq-XXXXXX";
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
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
  // No one else can have made or entered a directory made afresh, and it
  // goes again as soon as the file in it has lost its name.
  const std::string dir = fresh_private_directory(temp_);
  if (dir.empty()) return false;
  const bool made = create_in(dir);
  ::rmdir(dir.c_str());
  return made;
}

bool ListingFile::create_in(const std::string& dir) {
  std::string path = dir;
  if (path.empty() || path.back() != '/') path += '/';
  path += kHostName;
  // O_EXCL: a link planted under the name is never followed. Whatever holds
  // the name is only ever a moment old (see below), so it gives way.
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0) fd = ::open(path.c_str(), kFlags, 0600);
  if (fd < 0) return false;
  // The name goes at once: the file lives on as this descriptor only, so no
  // other run of the program can write into it, and no way out (a crash or
  // a kill included) leaves it behind.
  ::unlink(path.c_str());
  stream_ = fdopen(fd, "w+b");
  if (!stream_) {
    ::close(fd);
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
  path_.clear();
}

}  // namespace console
