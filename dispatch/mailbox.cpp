/*
 * Builds, purely in memory, the text of the info file, of the messages and of the log record. Each
 * function joins the values it is given with fixed wording through one concatenating helper and
 * returns a new string; nothing is kept between calls. The messages begin with the same command
 * line and finish with the same end mark, and file and recovery parts share one layout.
 */
#include "dispatch/mailbox.h"

#include <initializer_list>

namespace dispatch {
namespace {

constexpr char kFullBlock = '\xDB';  // code page 437 "█"
constexpr std::string_view kRule = "-----------\r\n";
constexpr std::string_view kMessageEnd = "\r\n/EX\r\n\r\n";

// The views may point into temporaries such as std::to_string's result: those live until the whole
// call expression ends, and the bytes are copied before that.
std::string cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (auto piece : pieces) out.append(piece);
  return out;
}

std::string banner(const Fields& f) {
  const std::string_view block(&kFullBlock, 1);
  return cat({block, " ZOQ ", f.version, " by QQ0QQQ Send File, Info, Label, Text ",
              block, "\r\n"});
}

std::string command_line(const Fields& f) {
  return cat({f.destination, " < ", f.callsign, "\r\n"});
}

// printf's "%-Ns" and "%Ns": a longer text is kept whole.
std::string padded(std::string_view s, std::size_t width, bool left_aligned) {
  // The test comes before the subtraction because sizes are unsigned: 15 - 20 would wrap to a huge
  // count.
  const std::string fill(s.size() < width ? width - s.size() : 0, ' ');
  return left_aligned ? cat({s, fill}) : cat({fill, s});
}

}  // namespace

std::string info_file(const Fields& f, std::optional<std::string_view> text,
                      std::int64_t t_value) {
  std::string out = cat({f.file_name, std::string(20, ' '), "ZOQ ", f.version,
                         " by Tarvio QQ0QQQ\r\n", f.label, "\r\n", f.category,
                         "\r\n", f.computer, "\r\n"});
  // Without a text the whole GO INFO section is left out; an empty text still gets its heading and
  // rule.
  if (text) out += cat({"GO INFO\r\n", *text, "\r\n", kRule});
  out += cat({"GO FILE\r\nN ", f.callsign, "\r\nT ", std::to_string(t_value),
              "\r\n", kRule});
  return out;
}

std::string text_message(const Fields& f, std::string_view text) {
  // The header's last line end is a CR alone: the next line begins with it.
  return cat({command_line(f), "ZOQ ", f.file_name, " Text\r\n\r\n", banner(f),
              "\r-- Text Info ", f.file_name, " ", std::string(50, '-'), "\r\n",
              text, "\r\n-- End comunication ", std::string(55, '-'), "\r\n",
              kMessageEnd});
}

std::string info_message(const Fields& f, std::string_view date_text,
                         std::string_view encoded_info) {
  // No line end is added after encoded_info, since kMessageEnd begins with one.
  return cat({command_line(f), "ZOQ ", f.file_name, " Info\r\n\r\n", banner(f),
              "\r\n-- Info File of the ", f.file_name, " ", std::string(46, '-'),
              "\r\n\r\nCallsign : ", f.callsign, "\r\nDate/Time: ", date_text,
              "\r\nTitle    : ", f.file_name, "\r\nLabel    : ", f.label,
              "\r\nType     : ", f.category, "\r\nComputer : ", f.computer,
              "\r\n\r\n", encoded_info, kMessageEnd});
}

namespace {

// A file or recovery message: `kind` stands before the part's number in
// the title ("" or "Recovery ") and names it in the text ("Part ").
std::string part_message(const Fields& f, std::string_view kind, std::string_view name, long k, int parts,
                         std::string_view part_bytes) {
  // Part 2 of 5 gives "2/5", used in both title and text: "ZOQ DEMO.TXT 2/5" and "Part 2/5 of the
  // DEMO.TXT".
  const std::string of = cat({std::to_string(k), "/", std::to_string(parts)});
  return cat({command_line(f), "ZOQ ", f.file_name, " ", kind, of, " ", f.category, "-",
              f.computer, " <+QVX\r\n", banner(f), name, of, " of the ",
              f.file_name, "\r\n\r\n", part_bytes, kMessageEnd});
}

}  // namespace

std::string file_message(const Fields& f, long k, int parts,
                         std::string_view part_bytes) {
  return part_message(f, "", "Part ", k, parts, part_bytes);
}

std::string recovery_message(const Fields& f, int r, int count, std::string_view recovery_bytes) {
  return part_message(f, "Recovery ", "Recovery part ", r, count, recovery_bytes);
}

std::string log_record(std::string_view file_name, std::string_view callsign,
                       std::string_view start_time, int recovery) {
  const std::string recovery_note =
      recovery > 0 ? cat({" with ", std::to_string(recovery), " recovery parts"}) : "";
  // The name is filled with blanks on the right to 15 columns and the callsign on the left to 7,
  // so a six-character callsign gets one extra blank in front.
  return cat({"Send ", padded(file_name, 15, true), " from Call ",
              padded(callsign, 7, false), " in Time ", start_time, recovery_note, "\n"});
}

}  // namespace dispatch
