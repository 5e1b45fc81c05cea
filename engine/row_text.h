// Status rows and line lists put together by hand: the same bytes as
// printf's "%-12s", "%6ld", "%03X" and the like, without its cost. A damaged
// set shows two rows for every line it repairs, and its error report lists
// every line lost.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Room put_right() may need: a sign and 19 digits, or the width.
constexpr std::size_t right_room(std::size_t width) { return width > 20 ? width : 20; }

// "%*ld" into out, which has right_room(width) characters; the end.
char* put_right(char* out, long value, std::size_t width);

// "%0*lX" into out, which has right_room(digits) characters; the end.
char* put_hex(char* out, unsigned long value, std::size_t digits);

class row_text {
 public:
  void clear() { text_.clear(); }
  row_text& add(std::string_view text) {
    text_.append(text);
    return *this;
  }
  row_text& left(std::string_view text, std::size_t width);  // "%-*s"
  row_text& right(long value, std::size_t width);            // "%*ld"
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

}  // namespace engine
