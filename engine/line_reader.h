// The lines of a text held in memory, without their line ends: CR, LF and
// CR LF each end a line, as for the engine's own line reader. A line is a
// view into the text, which must outlive the reader.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

class line_reader {
 public:
  explicit line_reader(std::string_view text) : text_(text) {}

  // The next line, without moving past it; false at the end of the text.
  bool peek(std::string_view& line);
  // The next line, moving past it.
  bool next(std::string_view& line);

  // Where the next line begins: the bytes read so far.
  std::size_t at() const { return at_; }

  // Whether piece lies within the text.
  bool holds(std::string_view piece) const;
  // Whether a line of this text is followed by CR LF.
  bool ends_in_cr_lf(std::string_view line) const;

 private:
  static constexpr std::size_t kUnknown = std::string_view::npos;

  std::size_t next_of(char c, std::size_t& found) const;

  std::string_view text_;
  std::size_t at_ = 0, next_ = 0;
  std::size_t peeked_ = kUnknown;
  std::string_view line_;
  std::size_t cr_ = kUnknown, lf_ = kUnknown;  // where the next CR and LF were found
};

}  // namespace engine
