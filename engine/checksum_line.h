// The "CRC %04X" line that guards a whole text file (an error report, a
// correction file): the line CRC of its lines from the first one beginning
// with a start string through the first one beginning with an end string,
// each line end counted as one "\n", written on the line after the end
// line. One rule for the files on disk and for the same texts found in
// received text.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/output.h"

namespace engine {

// What a text file holds in the checksum line's place until the checksum
// is written over it.
constexpr std::string_view kChecksumPlaceholder = "________";

// The lines a checksum runs from and through, compared over their length
// (an end that ends in "\n" thus matches a whole line only).
struct checksum_span {
  const char* from;
  const char* through;
};

// The checksum of a text fed to it line by line, and whether the line after
// its end line carries it.
class text_checksum {
 public:
  explicit text_checksum(checksum_span span) : span_(span) {}

  // Takes the next piece of the text: a line, or a piece of a long one as
  // my_fgets gives it, with "\n" when it ends the line. Pieces before the
  // start line count for nothing; the first one after the end line is
  // taken as the checksum line.
  void add(std::string_view piece);
  // A whole line without its line end.
  void add_line(std::string_view line);

  const checksum_span& span() const { return span_; }
  bool started() const { return state_ != state::waiting; }
  bool ended() const { return state_ == state::ended || state_ == state::checked; }
  std::uint16_t crc() const { return crc_; }
  // Whether the checksum line came, and whether it gave this CRC.
  bool has_checksum_line() const { return has_line_; }
  bool holds() const { return holds_; }

 private:
  enum class state { waiting, summing, ended, checked };
  checksum_span span_;
  state state_ = state::waiting;
  std::uint16_t crc_ = 0;
  bool has_line_ = false;
  bool holds_ = false;
};

// The results of crc_file and the two routines it chooses between.
namespace crc_result {
enum code : int {
  ok = 0,
  cant_open = 2,
  damaged = 7,       // start or end line missing, or the checksum is wrong
  no_checksum = 17,  // no checksum line after the end line
};
}  // namespace crc_result

// Writes (flag 0) or verifies the checksum line that follows the line
// beginning with s2, over the text from the line beginning with s1.
int crc_file(const char* filename, const char* s1, const char* s2, int flag);
int write_crc_line(const char* filename, checksum_span span);
int verify_crc_line(const char* filename, checksum_span span);

// Writes the whole of a text file that carries a checksum line and puts it
// under its name: text's "\n" line ends become CR LF and the checksum line
// that write_crc_line would write is filled in. False when a write failed;
// nothing is then left under the name.
bool write_guarded_text(staged_output& out, std::string_view text, checksum_span span);

}  // namespace engine
