// Status rows put together by hand: the same bytes as printf's "%-12s",
// "%6ld" and the like, without its cost. A damaged set shows two rows for
// every line it repairs, hundreds of thousands in all.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class row_text {
 public:
  void clear() { text_.clear(); }
  row_text& add(std::string_view text);
  row_text& left(std::string_view text, std::size_t width);  // "%-*s"
  row_text& right(long value, std::size_t width);            // "%*ld"
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

}  // namespace engine
