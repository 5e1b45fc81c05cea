// The part-file format: header, data and stop lines, part file names and the
// header name. A framed line has 69 characters (positions 0 to 68) before
// its CR LF; a data line carries 62 bytes of the original file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

constexpr int kLineBytes = 62;       // bytes of the original file per data line
constexpr int kHalfBytes = 31;       // a data line is two halves of 31 bytes
constexpr int kLineChars = 69;       // characters of a framed line
constexpr int kDiskLine = 71;        // a framed line with its CR LF
constexpr int kMaxLines = 512;       // lines per part
constexpr int kMaxParts = 255;
constexpr long kMaxFileLength = static_cast<long>(kMaxParts) * kMaxLines * kLineBytes;  // 8094720
constexpr int kHeaderNameWidth = 12; // NAME.EXT, also the longest name typed at a question
constexpr int kBaseWidth = 8;
constexpr int kExtWidth = 3;

// Where the checks stand in a framed line.
constexpr int kDataChars = 64;               // positions 0 to 63: a data line's characters
constexpr int kLineNumberAt = 64;            // 64 to 66: line number and line checksum
constexpr int kLineNumberDigits = 3;         // one base-216 number
constexpr int kLineNumberShift = 14;         // the line number stands above the checksum
constexpr std::uint32_t kLineNumberMask = 0x1FF;  // 9 bits: 0 to 511
constexpr std::uint16_t kLineSumMask = 0x3FFF;    // the line checksum's 14 bits
constexpr int kLastCovered = 66;             // the second checksum runs from 66 down to 0
constexpr int kSecondSumAt = 67;             // 67 and 68: the second checksum
constexpr int kSecondSumDigits = 2;
constexpr std::uint16_t kSecondSumMask = 0x7FFF;  // its 15 bits

constexpr std::string_view kMarker = "\xB0\xB1\xB2";  // the marker of header and stop lines
constexpr std::string_view kMarkerStart = "\xB0\xB1";  // what finds the marker; NUL-terminated
static_assert(kMarker.starts_with(kMarkerStart));
constexpr int kMarkerPos = 62;
constexpr int kCheckCharOffset = 4;  // the check character stands at marker position + 4
constexpr char kExtended = '\xDB';      // the mark after the marker of every header and stop line
constexpr char kExtendedName = '*';  // in its place: an extended-filename line follows

// Received text is read in pieces of at most 80 characters (my_fgets).
constexpr int kReadWidth = 80;
constexpr int kLineBuffer = kReadWidth + 1;  // room for any framed line and its NUL
constexpr std::string_view kHeaderStart = " go_qv.";
constexpr int kHeaderFieldsAt = 8;  // the header's words begin after " go_qv. "
constexpr std::string_view kStopStart = " stop_qv";
constexpr std::string_view kLineEnd = "\r\n";

// Encodes 62 bytes as data line linenumber: positions 0 to 68 and a NUL.
void encode_data_line(char* line, const unsigned char* bytes, int linenumber);

// The inverse: the 62 bytes that positions 0 to 63 of a data line stand for.
void decode_data_line(const char* line, unsigned char* bytes);

// Whether a data line's checksum matches its characters; gives its number.
bool data_line_ok(const char* line, int& linenumber);

// Header line of part `part` of `parts`, with `lines` lines in this part and
// n lines per part; fills line (kLineBuffer characters) with its checks.
void format_header_line(char* line, int part, int parts, const char* hdrname, long length,
                        int lines, int n);

// Stop line of the part file part_name (upper case).
void format_stop_line(char* line, const char* part_name, int parts, std::uint32_t timestamp);

bool is_header_line(const char* line);
bool is_stop_line(const char* line);

// Whether a header or stop line is, up to its checks, what the format
// writes for the fields it carries: what a repair must give.
bool is_canonical_header(const char* line);
bool is_canonical_stop(const char* line);

// The fields of a header line, read as blank-separated words from position 8.
struct header_fields {
  int part = 0;
  int parts = 0;
  char filename[kLineBuffer] = "";
  long length = 0;
  std::uint16_t splitsize = 0;  // lines per part
  char marker[kLineBuffer] = "";  // the word that begins with the marker
};
// The number of words read, ten for a complete header.
int read_header(const char* line, header_fields& fields);
// Whether line holds a complete header; fields gets what it holds.
bool read_complete_header(const char* line, header_fields& fields);

// The timestamp between "[" and "]" of a stop line; false when unreadable.
bool read_stop_timestamp(const char* line, std::uint32_t& timestamp);

// A path cut into directory (with its separator), name and extension (with
// its dot); "/", "\" and a drive's ":" all end the directory.
struct path_parts {
  std::string dir, name, ext;
};
path_parts split_path(std::string_view path);

// Base name and extension of the part files, cleaned for an 8.3 file system
// and cut to 8 and 3 characters.
std::string part_base_name(std::string_view name);
std::string part_extension(std::string_view ext);

// The lines part `part` of `parts` holds when the file has `length` bytes
// and n lines per part: n, and the last part what is left.
int lines_in_part(int part, int parts, long length, int n);

// Whether a header's numbers describe a set the encoder can write: the
// number of parts is the one that length and n lines per part give. A
// header that claims more parts than its length fills is refused before
// anything is made for it. (More than 255 parts is the caller's to refuse.)
bool set_numbers_hold(int parts, long length, int n);

// name.qvl for a single part, else name.p01 ... name.pff.
std::string part_file_name(std::string_view base, int part, int parts);

// NAME.EXT (NAME when there is no extension), upper case.
std::string header_name(std::string_view base, std::string_view ext);

std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

}  // namespace engine
