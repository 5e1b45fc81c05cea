// Small pieces written into a file at scattered places with few system
// calls: the pieces that fall into one block of the file are put into a
// copy of that block, read first, and the block goes back with one
// positioned write. Applying correction files patches a line in ten of a
// metafile; a write per line would cost a system call and a page update each.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace engine {

class block_patcher {
 public:
  // Blocks never reach limit or beyond: what lies there is another writer's.
  block_patcher(int fd, off_t limit) : fd_(fd), limit_(limit) {}
  block_patcher(const block_patcher&) = delete;
  block_patcher& operator=(const block_patcher&) = delete;
  // What is still held goes out; a failure here is not reported (a path
  // that cares calls flush() first).
  ~block_patcher() { flush(); }

  // false when reading or writing the file failed.
  bool put(off_t at, const unsigned char* bytes, std::size_t n);
  bool flush();

 private:
  bool load(off_t at, std::size_t n);

  int fd_;
  off_t limit_;
  std::vector<unsigned char> block_;
  off_t start_ = 0;         // of the block held
  std::size_t held_ = 0;    // bytes of it held
  std::size_t dirty_from_ = 0, dirty_to_ = 0;  // the part changed
};

}  // namespace engine
