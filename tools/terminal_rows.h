// Status rows end in a carriage return and overwrite one another, so of the
// rows written between two looks at the terminal only what the last of them
// leave on its line is ever seen. A damaged set writes hundreds of thousands
// of them, more than a pseudo-terminal takes in the time of the decode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tools {

// Holds back the rows written after a carriage return and sends, when the
// terminal is to show them, the one row they leave: column by column the
// latest character (a shorter row leaves the tail of a longer one in view),
// then the carriage return. It does so only where the screen comes out the
// same: from column 0, for rows of printable ASCII narrower than the
// terminal (a row as wide as the terminal wraps on some terminals and not
// on others). Any other byte, or a wider row, ends the holding back: what
// was held and the rest go out as they came, up to the next carriage return.
class RowCollapser {
 public:
  // The terminal's columns; 0 when unknown, which holds nothing back.
  void set_width(std::size_t columns) { width_ = columns; }

  // Appends to out what of bytes the terminal is to be sent now.
  void write(std::string_view bytes, std::string& out);

  // Appends to out what is held back, for the terminal to show it now.
  void flush(std::string& out);

 private:
  void send_overlay(std::string& out);
  void release(std::string& out);

  std::size_t width_ = 0;
  bool at_column_0_ = false;  // a carriage return went out, nothing since but rows held
  std::string overlay_;       // what the ended rows held back leave on the line
  std::string row_;           // the row being written, not ended yet
};

}  // namespace tools
