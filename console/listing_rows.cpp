/*
 * Formats the browser's listing rows and picks them apart again when they are read back. The
 * builders pad their columns so that the type letter lands on character 49, and type_letter relies
 * on that length to tell a regular row from a widened one. A change to one column must be balanced
 * within the same row.
 */
#include "console/listing_rows.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/dos_time.h"
#include "platform/dos.h"

namespace console::listing {
namespace {

constexpr std::size_t kShownWidth = 47;  // what a page shows of a row

// Code page 437: \xC4 is ─, \xCD is ═, \xF8 is °.
constexpr char kThisDirectoryRow[] = ".             <\xC4\xC4\xC4\xC4\xC4\xC4> [This Directory ]        U";
constexpr char kParentRow[] = "..            <\xCD\xCD\xCD\xCD\xCD\xCD> [Lower Directory]        L";
constexpr const char* kDriveKinds[] = {
    "< [| ] > [1\xF8 Floppy Disk ]",  // A:
    "< [||] > [2\xF8 Floppy Disk ]",  // B:
    "<-[HD]-> [Main Hardisk   ]",     // C:
    "<-[HD]-> [Hardisk - CdRom]",     // D: to Z:
};

// DOS-packed date and time as "dd\mm\yy hh:mm:ss".
std::string stamp(std::uint16_t date, std::uint16_t time) {
  const common::DosFields f = common::dos_fields(common::dos_join(date, time));
  char text[24];
  // Takes 17 characters, which the row widths count on; the year keeps two digits, so 2005 gives
  // 05.
  std::snprintf(text, sizeof text, "%02d\\%02d\\%02d %02d:%02d:%02d", f.day, f.month, f.year % 100,
                f.hour, f.minute, f.second);
  return text;
}

}  // namespace

std::string this_directory_row() { return kThisDirectoryRow; }

std::string parent_row() { return kParentRow; }

std::string attribute_text(unsigned attrib) {
  static constexpr std::array<char, 6> kLetters{'R', 'H', 'S', 'V', 'D', 'A'};
  std::string text = "...... F";
  // Bit 0 is R, bit 5 is A: a hidden directory, 0x12, gives ".H..D. F".
  for (std::size_t place = 0; place < kLetters.size(); ++place)
    if (attrib & (1u << place)) text[place] = kLetters[place];
  return text;
}

std::string file_row(std::string_view name, long size, std::uint16_t date, std::uint16_t time,
                     unsigned attrib) {
  char row[96];
  // The columns make 12+1+9+1+17+1 = 41 characters and the attribute text adds 8. A name over 12
  // characters is not cut and widens the row.
  std::snprintf(row, sizeof row, "%-12.*s %9ld %s ", static_cast<int>(name.size()), name.data(),
                size, stamp(date, time).c_str());
  return row + attribute_text(attrib);
}

std::string subdirectory_row(std::string_view name, std::uint16_t date, std::uint16_t time) {
  char row[96];
  std::snprintf(row, sizeof row, "%-12.*s  <SubDir> %s        D", static_cast<int>(name.size()),
                name.data(), stamp(date, time).c_str());
  return row;
}

std::string drive_row(int drive) {
  char row[64];
  // Drives past D: share the last kind, so drive 4 is E: with entry 3.
  std::snprintf(row, sizeof row, "%c:\\           %s        H", 'A' + drive,
                kDriveKinds[std::min(drive, 3)]);
  return row;
}

std::string_view shown_part(std::string_view row) {
  // Without a line end find_first_of gives npos, and the width decides.
  return row.substr(0, std::min(kShownWidth, row.find_first_of("\r\n")));
}

bool lists_as_subdirectory(unsigned attrib) {
  // 0x11, a read-only directory, passes; 0x12, a hidden one, does not.
  return (attrib & ~unsigned{platform::attr::kReadOnly}) == platform::attr::kDirectory;
}

char type_letter(std::string_view row) {
  while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.remove_suffix(1);
  return row.size() == kRowLength ? row.back() : '\0';
}

}  // namespace console::listing
