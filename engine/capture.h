// Finds QORVA pieces in received text of any kind: a capture of a whole
// session, saved messages, a mail spool. Parts are found by their header
// line, error reports and correction files by their " go_text." line or
// their title; mailbox text around and between them is passed over, and
// CR, LF and CR LF all end a line.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/recovery_format.h"

namespace engine {

// One copy of a part, as its part file is to be written: the header line,
// the lines that may be data lines, and the stop line when it arrived, each
// ending in CR LF. Its bytes are pieces of the received text where that
// text has them (the lines with their CR LF), else of the capture's own.
struct found_part {
  std::string base;      // the part files' base name, reduced from the header's name
  std::string filename;  // the header's file name, lower case
  int part = 0;
  int parts = 0;
  long length = 0;
  std::uint16_t splitsize = 0;
  std::uint32_t timestamp = 0;  // 0: no readable stop line
  int lines = 0;                // the lines taken as possible data lines
  std::vector<std::string_view> text;

  bool operator==(const found_part&) const = default;  // the pieces' bytes, not where they lie
};

enum class text_kind { error_report, correction };

// An error report or a correction file, from its " go_text." line (or its
// title, when that line was lost) through its " stop_text." line.
struct found_text {
  text_kind kind = text_kind::error_report;
  std::string base;  // reduced from the name in its title
  bool checksum_holds = false;
  // Correction files: the (part, line) labels they carry, in order.
  std::vector<std::pair<int, int>> labels;
  std::string text;

  bool operator==(const found_text&) const = default;
};

// A recovery part (recovery_format.h), from its header through its stop line.
struct found_recovery {
  std::string base;  // reduced from the set's name in its header
  recovery_header header;
  std::string text;

  bool operator==(const found_recovery&) const = default;
};

struct capture {
  std::vector<found_part> parts;
  std::vector<found_text> texts;
  std::vector<found_recovery> recovery;
  // Lines the received text has not as written, which pieces point into:
  // in blocks whose strings never move (a short one holds its bytes in
  // itself), so that captures read apart are joined by splicing blocks.
  std::list<std::deque<std::string>> own_lines;
  int stripped_headers = 0;  // part headers that lost bit 8 on the way: no marker left
  bool last_part_open = false;  // the text read last ended inside the last part
  std::string cut_line;         // and inside this line of it

  // The same pieces found, field for field and byte for byte, and the same
  // state left for the next text.
  bool operator==(const capture& other) const;
};

// Adds every piece found in text to found; text must outlive found. The
// code tables must be built. Texts read one after another into one capture
// are one log: a part cut short by the end of one goes on in the next. A
// large text is read in chunks on threads (below).
void read_capture(std::string_view text, capture& found);

// read_capture's way with a large text: the text cut into about `chunks`
// chunks, each from the start of a part header line, and the chunks after
// the first read ahead by up to `threads` threads (with none, each when it
// is come to), each as if it began a text. A chunk read ahead is taken
// where the reading before it ended at its start in the state it assumed;
// else it is read (again) from there: the result is read_capture's, only
// sooner. Returns the number of chunks read ahead that were taken.
int read_capture_in_chunks(std::string_view text, capture& found, int chunks, int threads);

// The text read last now lies at moved (the same bytes): the pieces of
// the parts from first on that pointed into it point there.
void move_pieces(capture& found, std::size_t first, std::string_view text, std::string_view moved);

// What the decoder would make of this copy's lines. lost: the lines it
// would not get (missing, damaged beyond repair, repeated or out of
// order); repaired: those it would get only through the rebuilder.
struct line_tally {
  int lost = 0;
  int repaired = 0;
};
line_tally tally_lines(const found_part& part);
inline int lines_lost(const found_part& part) { return tally_lines(part).lost; }

}  // namespace engine
