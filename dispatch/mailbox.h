// The bytes of every file the dispatch job writes for the mailbox programs:
// the info file, the four kinds of message and the log record. Each routine
// returns the exact bytes; the job only writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dispatch {

// The values the formats carry, as the menu holds them.
struct Fields {
  std::string destination;  // kind, recipient and route: "SB QSPLIT @ITA"
  std::string callsign;
  std::string file_name;    // 8.3, upper case, no drive or directory
  std::string label;
  std::string category;
  std::string computer;
  std::string version;
};

// The info file: header, GO INFO block when a text is given, GO FILE block.
std::string info_file(const Fields& f, std::optional<std::string_view> text,
                      std::int64_t t_value);

// The text message around the included text's bytes.
std::string text_message(const Fields& f, std::string_view text);

// The info message around the encoded info file (all its parts, in order).
std::string info_message(const Fields& f, std::string_view date_text,
                         std::string_view encoded_info);

// The file message of part k of `parts`; parts == 1 gives the 1/1 form.
std::string file_message(const Fields& f, long k, int parts,
                         std::string_view part_bytes);

// The message of recovery part r of `count`, after the file messages:
// their layout, with "Recovery r/count" in the title.
std::string recovery_message(const Fields& f, int r, int count, std::string_view recovery_bytes);

// One QVX.LOG record; `start_time` is the program's start in ctime form
// (24 characters). Ends in a single line feed, no CR. A job that sent
// recovery parts says how many after the time.
std::string log_record(std::string_view file_name, std::string_view callsign,
                       std::string_view start_time, int recovery = 0);

}  // namespace dispatch
