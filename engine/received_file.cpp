#include "engine/received_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/input.h"
#include "engine/run_state.h"

namespace engine {
namespace {

constexpr int kCutShort = 1;  // as for a failed write

// Runs inside a signal handler, so it keeps to write and _exit, which are async-signal-safe;
// buffered stdio output is not flushed.
void on_cut_short(int) {
  static const char message[] = "\a\nA file was cut short while it was scanned. Break.\n";
  if (write(STDOUT_FILENO, message, sizeof message - 1) < 0) {}
  _exit(kCutShort);
}

}  // namespace

received_file::~received_file() {
  if (map_) munmap(map_, size_);
  if (fd_ >= 0) close(fd_);
}

namespace {

// Reads up to limit bytes more onto the end of text; false when a read failed.
bool read_into(int fd, std::string& text, std::size_t limit) {
  char block[1 << 16];
  for (;;) {
    const std::size_t room = std::min(sizeof block, limit - text.size() + 1);
    const ssize_t got = read(fd, block, room);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    text.append(block, static_cast<std::size_t>(got));
    if (text.size() > limit) return true;
  }
}

}  // namespace

received_file::opened received_file::open(const std::string& name, std::string& buffer) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return opened::cant_open;
  struct stat info;
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  if (regular) {
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  const std::size_t size = regular ? static_cast<std::size_t>(info.st_size) : 0;
  if (regular && size > kLargestCopied) {
    // Not populated here: the capture reader's threads fault their chunks
    // in side by side.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      close(fd);
      map_ = map;
      size_ = size;
      return opened::ok;
    }
  }
  if (regular && size <= kLargestCopied) {
    // As much as a map of it would show: what it had when it was looked at.
    buffer.clear();
    const bool read_all = read_into(fd, buffer, size);
    in_buffer_ = std::string_view(buffer).substr(0, size);
    fd_ = fd;
    return read_all ? opened::ok : opened::cant_open;
  }
  const bool read_all = read_into(fd, copy_, kLongestRead);
  close(fd);
  if (copy_.size() > kLongestRead) {
    copy_ = std::string();
    return opened::too_long;
  }
  return read_all ? opened::ok : opened::cant_open;
}

std::string_view received_file::keep() {
  if (fd_ < 0) return text();
  void* map = mmap(nullptr, in_buffer_.size(), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (map != MAP_FAILED) {
    map_ = map;
    size_ = in_buffer_.size();
  } else {
    copy_ = in_buffer_;
  }
  close(fd_);
  fd_ = -1;
  in_buffer_ = {};
  return text();
}

std::string_view received_file::text() const {
  if (map_) return std::string_view(static_cast<const char*>(map_), size_);
  return fd_ >= 0 ? in_buffer_ : std::string_view(copy_);
}

void received_file::let_go() const {
  // Only while the pages are the file's: anonymous ones would come back empty.
  if (map_ && inode_ != 0) madvise(map_, size_, MADV_DONTNEED);
}

void received_file::keep_before_writing(const char* name) {
  struct stat info;
  // Device and inode are compared, not names, so another hard link to the file matches too; lstat
  // makes a symbolic link count as itself.
  if (!map_ || lstat(name, &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) return;
  // Pages copied on write would still go when the file is cut: anonymous
  // memory takes the mapping's place.
  const std::unique_ptr<char[]> bytes(new char[size_]);
  std::memcpy(bytes.get(), map_, size_);
  // MAP_FIXED drops the old pages at this address, which is why the bytes are copied out first.
  if (mmap(map_, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
    print("\a\n'%s': Can't keep what was read from it. Break.\n", name);
    end_program(kCutShort);
  }
  std::memcpy(map_, bytes.get(), size_);
  device_ = 0;
  inode_ = 0;
}

truncation_guard::truncation_guard() : previous_{} {
  struct sigaction action {};
  action.sa_handler = on_cut_short;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &previous_);
}

truncation_guard::~truncation_guard() { sigaction(SIGBUS, &previous_, nullptr); }

}  // namespace engine
