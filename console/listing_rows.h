// The rows of the file browser's listing: one line per entry of the listed
// directory, then one per drive. Every row is 49 characters, its type letter
// last; a page shows a row cut after its 47th character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console::listing {

constexpr std::size_t kRowLength = 49;  // without the line end

// Type letters, the last character of a row.
constexpr char kThisDirectory = 'U';
constexpr char kParent = 'L';
constexpr char kFile = 'F';
constexpr char kSubdirectory = 'D';
constexpr char kDrive = 'H';

std::string this_directory_row();
std::string parent_row();
// `date` and `time` are the DOS-packed last-write date and time.
std::string file_row(std::string_view name, long size, std::uint16_t date, std::uint16_t time,
                     unsigned attrib);
std::string subdirectory_row(std::string_view name, std::uint16_t date, std::uint16_t time);
std::string drive_row(int drive);  // 0 = A:

// "RHSVDA" places and the type letter F: ".H...A F" for a hidden archived file.
std::string attribute_text(unsigned attrib);

// What a page shows of a row read back: its first 47 characters.
std::string_view shown_part(std::string_view row);

// Whether a directory entry goes into a subdirectory row (else a file row):
// a directory with no further attribute. Read-only does not count: on the
// host it only means the operator cannot write there, as in most of the tree.
bool lists_as_subdirectory(unsigned attrib);

// The row's type letter, or '\0' for a row that is not 49 characters long:
// a file of 1000000000 bytes or more widens its size column, and such a row
// is never taken for a file, directory or drive.
char type_letter(std::string_view row);

}  // namespace console::listing
