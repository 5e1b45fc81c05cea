// A terminal as far as the engine's text moves it, to hold what a terminal
// shows against what it was sent: a printable byte (any byte from 0x20 on
// but 0x7F) takes the cell under the cursor and moves it one column right,
// staying in the last column, or, on a terminal that wraps, going on at
// once at the start of the next line; a carriage return goes to
// column 0, a line feed one line down in the same column, a backspace one
// column back, a tab to the next multiple of 8; other control bytes change
// nothing. There is no scrolling: the lines go on as far as they are
// written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ScreenModel {
 public:
  explicit ScreenModel(std::size_t columns, bool wraps = false)
      : columns_(columns), wraps_(wraps) {}

  void put(std::string_view bytes) {
    for (char c : bytes) put(static_cast<unsigned char>(c));
  }

  // Every line as far as it was written, and where the cursor is.
  std::string text() const {
    std::string all;
    for (const std::string& line : lines_) all += line + "|\n";
    return all + "cursor " + std::to_string(line_) + "," + std::to_string(column_) + "\n";
  }

 private:
  void put(unsigned char c) {
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      ++line_;
    } else if (c == '\b') {
      if (column_ > 0) --column_;
    } else if (c == '\t') {
      column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
    } else if (c >= 0x20 && c != 0x7F) {
      if (lines_.size() <= line_) lines_.resize(line_ + 1);
      std::string& line = lines_[line_];
      if (line.size() <= column_) line.resize(column_ + 1, ' ');
      line[column_] = static_cast<char>(c);
      if (column_ + 1 < columns_) {
        ++column_;
      } else if (wraps_) {
        column_ = 0;
        ++line_;
      }
    }
  }

  std::size_t columns_;
  bool wraps_;
  std::vector<std::string> lines_;
  std::size_t line_ = 0, column_ = 0;
};
