#include "engine/received_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/input.h"
#include "engine/run_state.h"

namespace engine {
namespace {

constexpr int kCutShort = 1;  // as for a failed write

void on_cut_short(int) {
  static const char message[] = "\a\nA file was cut short while it was scanned. Break.\n";
  if (write(STDOUT_FILENO, message, sizeof message - 1) < 0) {}
  _exit(kCutShort);
}

}  // namespace

received_file::~received_file() {
  if (map_) munmap(map_, size_);
}

received_file::opened received_file::open(const std::string& name) {
  unique_file in(std::fopen(name.c_str(), "rb"));
  if (!in) return opened::cant_open;
  struct stat info;
  if (fstat(fileno(in.get()), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fileno(in.get()), 0);
    if (map != MAP_FAILED) {
      map_ = map;
      size_ = size;
      device_ = info.st_dev;
      inode_ = info.st_ino;
      return opened::ok;
    }
  }
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in.get())) > 0;) {
    if (copy_.size() + got > kLongestRead) {
      copy_ = std::string();
      return opened::too_long;
    }
    copy_.append(block, got);
  }
  return std::ferror(in.get()) ? opened::cant_open : opened::ok;
}

std::string_view received_file::text() const {
  return map_ ? std::string_view(static_cast<const char*>(map_), size_) : std::string_view(copy_);
}

void received_file::let_go() const {
  // Only while the pages are the file's: anonymous ones would come back empty.
  if (map_ && inode_ != 0) madvise(map_, size_, MADV_DONTNEED);
}

void received_file::keep_before_writing(const char* name) {
  struct stat info;
  if (!map_ || lstat(name, &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) return;
  // Pages copied on write would still go when the file is cut: anonymous
  // memory takes the mapping's place.
  const std::unique_ptr<char[]> bytes(new char[size_]);
  std::memcpy(bytes.get(), map_, size_);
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
