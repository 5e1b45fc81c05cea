#include "engine/line_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/format.h"

namespace engine {

bool line_reader::peek(std::string_view& line) {
  if (at_ >= text_.size()) return false;
  if (peeked_ != at_) {
    const std::size_t end = std::min(next_of('\r', cr_), next_of('\n', lf_));
    std::size_t after = end;
    if (after < text_.size()) after += text_.substr(after, kLineEnd.size()) == kLineEnd ? 2 : 1;
    line_ = text_.substr(at_, end - at_);
    next_ = after;
    peeked_ = at_;
  }
  line = line_;
  return true;
}

bool line_reader::next(std::string_view& line) {
  if (!peek(line)) return false;
  at_ = next_;
  return true;
}

bool line_reader::holds(std::string_view piece) const {
  return piece.data() >= text_.data() && piece.data() + piece.size() <= text_.data() + text_.size();
}

bool line_reader::ends_in_cr_lf(std::string_view line) const {
  const std::size_t end = static_cast<std::size_t>(line.data() - text_.data()) + line.size();
  return end + 1 < text_.size() && text_[end] == '\r' && text_[end + 1] == '\n';
}

// The next c at or after the current line. Each search goes on from where
// the one before found it, so a text with one kind of line end is still
// read in one pass.
std::size_t line_reader::next_of(char c, std::size_t& found) const {
  if (found == kUnknown || found < at_) {
    const void* at = std::memchr(text_.data() + at_, c, text_.size() - at_);
    found = at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
  }
  return found;
}

}  // namespace engine
