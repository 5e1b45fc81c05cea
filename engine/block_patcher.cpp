/*
 * Keeps one block of the file in memory with a single changed range. put() copies into that block;
 * a piece not wholly inside it makes flush() write the range back before load() replaces the
 * block.
 */
#include "engine/block_patcher.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kBlockBytes = 1 << 16;

}  // namespace

bool block_patcher::put(off_t at, const unsigned char* bytes, std::size_t n) {
  const bool inside = at >= start_ && static_cast<std::size_t>(at - start_) + n <= held_;
  if (!inside && !(flush() && load(at, n))) return false;
  const std::size_t from = static_cast<std::size_t>(at - start_);
  std::memcpy(block_.data() + from, bytes, n);
  // Equal ends mean nothing is changed yet; without this start, min() would stretch the range down
  // to 0.
  if (dirty_from_ == dirty_to_) dirty_from_ = dirty_to_ = from;
  dirty_from_ = std::min(dirty_from_, from);
  // Pieces at 10-20 and 50-60 make 10-60 the range, and the bytes between go back as they were
  // read.
  dirty_to_ = std::max(dirty_to_, from + n);
  return true;
}

// The block starts with the piece; a file that ends inside it reads as
// zeros there, as the hole a write beyond its end would leave.
bool block_patcher::load(off_t at, std::size_t n) {
  const off_t room = limit_ - at;
  // With limit 100000, a small piece at 90000 loads 10000 bytes, and one at 0 loads 65536.
  const std::size_t size = std::max(n, room > 0 ? std::min(kBlockBytes, static_cast<std::size_t>(room)) : 0);
  if (block_.size() < size) block_.resize(size);
  start_ = at;
  held_ = size;
  std::size_t got = 0;
  while (got < size) {
    const ssize_t r = pread(fd_, block_.data() + got, size - got, at + static_cast<off_t>(got));
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  std::memset(block_.data() + got, 0, size - got);
  return true;
}

bool block_patcher::flush() {
  std::size_t from = dirty_from_;
  const std::size_t to = dirty_to_;
  // Cleared before writing, so a failed flush is not tried again by the next call or the
  // destructor.
  dirty_from_ = dirty_to_ = 0;
  while (from < to) {
    const ssize_t r = pwrite(fd_, block_.data() + from, to - from, start_ + static_cast<off_t>(from));
    if (r <= 0) return false;
    from += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace engine
