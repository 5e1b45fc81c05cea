#include "console/listing_rows.h"

#include <array>
#include <cstdio>

#include "platform/dos.h"

namespace console::listing {
namespace {

constexpr char kThinLine = '\xC4';    // ─
constexpr char kDoubleLine = '\xCD';  // ═
constexpr char kDegree = '\xF8';      // °

// DOS-packed date and time as "dd\mm\yy hh:mm:ss"; DOS keeps seconds halved.
std::string stamp(std::uint16_t date, std::uint16_t time) {
  char text[24];
  std::snprintf(text, sizeof text, "%02d\\%02d\\%02d %02d:%02d:%02d", date & 0x1F,
                (date >> 5) & 0x0F, (1980 + (date >> 9)) % 100, time >> 11, (time >> 5) & 0x3F,
                (time & 0x1F) * 2);
  return text;
}

std::string repeated(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

}  // namespace

std::string this_directory_row() {
  return ".             <" + repeated(kThinLine, 6) + "> [This Directory ]        U";
}

std::string parent_row() {
  return "..            <" + repeated(kDoubleLine, 6) + "> [Lower Directory]        L";
}

std::string attribute_text(unsigned attrib) {
  static constexpr std::array<char, 6> kLetters{'R', 'H', 'S', 'V', 'D', 'A'};
  std::string text = "...... F";
  for (std::size_t place = 0; place < kLetters.size(); ++place)
    if (attrib & (1u << place)) text[place] = kLetters[place];
  return text;
}

std::string file_row(std::string_view name, long size, std::uint16_t date, std::uint16_t time,
                     unsigned attrib) {
  char row[96];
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
  std::string kind;
  if (drive == 0)
    kind = "< [| ] > [1" + std::string(1, kDegree) + " Floppy Disk ]";
  else if (drive == 1)
    kind = "< [||] > [2" + std::string(1, kDegree) + " Floppy Disk ]";
  else if (drive == 2)
    kind = "<-[HD]-> [Main Hardisk   ]";
  else
    kind = "<-[HD]-> [Hardisk - CdRom]";
  return std::string(1, static_cast<char>('A' + drive)) + ":\\           " + kind + "        H";
}

bool lists_as_subdirectory(unsigned attrib) {
  return (attrib & ~unsigned{platform::attr::kReadOnly}) == platform::attr::kDirectory;
}

char type_letter(std::string_view row) {
  while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.remove_suffix(1);
  return row.size() == kRowWidth ? row.back() : '\0';
}

}  // namespace console::listing
