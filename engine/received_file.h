// The bytes of a file the scan reads. A large regular file is mapped, not
// copied: a capture of the largest set is 9 MB that a new process would
// otherwise have to fault in, as long as a decode of the set takes. A small
// one (a message of a mailbox's store) is read: mapping and unmapping it
// costs more than the copy, and most hold no piece. Anything else (a pipe, a
// device, an empty file) is read, up to a bound: what never ends must not
// take all memory.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace engine {

class received_file {
 public:
  // The most that is read of a file that cannot be mapped: many times the
  // capture of the largest set (9.3 MB).
  static constexpr std::size_t kLongestRead = 64u << 20;
  // The largest regular file read rather than mapped.
  static constexpr std::size_t kLargestCopied = 256u << 10;

  received_file() = default;
  received_file(const received_file&) = delete;
  received_file& operator=(const received_file&) = delete;
  ~received_file();

  enum class opened { ok, cant_open, too_long };
  // A small regular file is read into buffer, shared by the files read one
  // after another (memory taken and given back for each of thousands of
  // messages would scatter the heap): its text lies there until keep() or
  // until the next file is read into it.
  opened open(const std::string& name, std::string& buffer);
  std::string_view text() const;

  // Call when pieces found in text() are kept until they are written: a
  // regular file that was read is mapped in its place, so that its pages
  // can be let go (or, where it cannot be mapped, copied out of the
  // buffer). The text as it is now, for what pointed into the buffer.
  std::string_view keep();

  // Gives back the memory the file's pages take in this process; they are
  // read again from the file when next looked at. Nothing is lost.
  void let_go() const;

  // Call before name is written. When name is this very file, its bytes
  // become the process's own, at the same address, so that what points
  // into them stays valid however the file changes.
  void keep_before_writing(const char* name);

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::string copy_;
  std::string_view in_buffer_;  // a small regular file's text, until keep()
  int fd_ = -1;                 // and the file it was read from
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// While one lives, a mapped file that another program cuts short ends the
// program (exit code 1) with a message, not with a crash.
class truncation_guard {
 public:
  truncation_guard();
  ~truncation_guard();
  truncation_guard(const truncation_guard&) = delete;
  truncation_guard& operator=(const truncation_guard&) = delete;

 private:
  struct sigaction previous_;
};

}  // namespace engine
