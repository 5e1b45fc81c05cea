// A part file read ahead of the decoder: its lines as the line reader gives
// them, each with the decoder's work on it done already (the check, the
// repair of a data line that fails it, the bytes). All of it depends on the
// line alone, so it may be done on another thread; the decoder then only
// decides what to do with each line, in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/format.h"
#include "engine/name_lookup.h"
#include "engine/rebuild.h"

namespace engine {

struct part_line {
  char text[kLineBuffer + 1];        // as read and trimmed, NUL-filled behind the line
  unsigned char bytes[kLineBytes];   // its bytes, when ok or rebuilt
  int number;                        // the line number it carries, repaired when rebuilt
  bool ok;                           // it is taken as a data line as it stands
  repair_result repair;              // it is not: what the rebuilder makes of it
  bool rebuilt() const { return !ok && repair == repair_result::one; }
};

// Reads the next line of a part file (the decoder's line width, and no
// earlier line showing through a short one) and works it out; false at
// the end of the file.
bool read_part_line(std::FILE* file, part_line& line);

// Works a line out for a part whose highest line number is last_line: of
// repairs that could not be told apart, the one that can stand in it.
void work_out_within(part_line& line, int last_line);

// The lines of one part file, read whole when it is a regular file of no
// more than kAheadLines lines; anything else is left to the decoder to read
// itself.
class part_lines {
 public:
  static constexpr std::size_t kAheadLines = 640;

  // Room for the lines and the stream, taken here: the reading thread then
  // needs no memory of its own.
  part_lines();

  // The part file NAME in the directory of names, found as the decoder
  // finds it (any letter case) when it is read.
  void set_file(names_in_dir& names, const std::string& name) {
    names_ = &names;
    dir_ = names.dir();
    name_ = name;
  }
  bool holds(const std::string& dir, const std::string& name) const { return dir == dir_ && name == name_; }
  // Opens and reads the file (all of it, or up to the first line too many).
  void read();

  bool found() const { return found_; }
  // Every line of the file is here (always so when it was not found).
  bool whole() const { return whole_; }
  // The next line, or null after the last.
  const part_line* next() { return next_ < count_ ? &lines_[next_++] : nullptr; }

 private:
  void read_lines(std::FILE* file);

  names_in_dir* names_ = nullptr;
  std::string dir_, name_;
  bool found_ = false, whole_ = false;
  std::unique_ptr<part_line[]> lines_;  // not cleared: untouched room costs no memory
  std::vector<char> buffer_;  // the stream's
  std::size_t count_ = 0, next_ = 0;
};

}  // namespace engine
