#include "engine/format.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/code.h"
#include "engine/crc_algebra.h"
#include "engine/dos_name.h"

namespace engine {

namespace {

constexpr int kValueBits = 31;    // the data bits of one base-216 group
constexpr int kGroups = 8;        // 31-bit values per half
constexpr int kGroupChars = 4;    // base-216 digits per value
constexpr std::uint32_t kValueMask = 0x7FFFFFFF;

template <typename Word>
Word big_endian(Word v) {
  if constexpr (std::endian::native == std::endian::little) {
    if constexpr (sizeof v == 8) return __builtin_bswap64(v);
    else return __builtin_bswap32(v);
  }
  return v;
}

template <typename Word>
Word load_big_endian(const unsigned char* bytes) {
  Word v;
  std::memcpy(&v, bytes, sizeof v);
  return big_endian(v);
}

// Cuts 31 bytes, one 248-bit number, into eight 31-bit values, most
// significant first. Values 0 to 6 lie whole in the eight bytes from the one
// they start in; the last is the low 31 bits of the half's last four bytes.
void pack_half(const unsigned char* bytes, std::uint32_t* values) {
  for (int i = 0; i < kGroups - 1; ++i) {
    const int bit = kValueBits * i;
    const std::uint64_t window = load_big_endian<std::uint64_t>(bytes + bit / 8);
    values[i] = static_cast<std::uint32_t>((window << (bit % 8)) >> 33);
  }
  values[kGroups - 1] = load_big_endian<std::uint32_t>(bytes + kHalfBytes - 4) & kValueMask;
}

// The inverse: the low 31 bits of each value, joined, as 31 bytes. They are
// gathered into four 64-bit words and stored big-endian, the last without
// its unused low byte.
void unpack_half(const std::uint32_t* values, unsigned char* bytes) {
  std::uint64_t words[4] = {};
  for (int i = 0; i < kGroups; ++i) {
    const std::uint64_t v = values[i] & kValueMask;
    const int bit = kValueBits * i, word = bit / 64, free_below = 64 - kValueBits - bit % 64;
    if (free_below >= 0) {
      words[word] |= v << free_below;
    } else {
      words[word] |= v >> -free_below;
      words[word + 1] |= v << (64 + free_below);
    }
  }
  for (int w = 0; w < 4; ++w) {
    const std::uint64_t stored = big_endian(words[w]);
    std::memcpy(bytes + 8 * w, &stored, w < 3 ? 8 : kHalfBytes - 24);
  }
}

// Fills the check character and the second checksum of a header or stop
// line whose first 66 characters are in place.
void add_frame_checks(char* line) {
  mcrc(line, 1);
  add_crc2(line);
}

std::string cleaned(std::string_view part, std::size_t width) {
  std::string text(part);
  build_DOS_name(text.data());
  text.resize(std::strlen(text.c_str()));
  if (text.size() > width) text.resize(width);
  return text;
}

}  // namespace

void encode_data_line(char* line, const unsigned char* bytes, int linenumber) {
  std::uint32_t values[2 * kGroups];
  pack_half(bytes, values);
  pack_half(bytes + kHalfBytes, values + kGroups);
  for (int i = 0; i < 2 * kGroups; ++i) put_base216(line + kGroupChars * i, values[i], kGroupChars);
  // The second checksum runs over 66 down to 0: the three characters about
  // to be written, then the data characters, whose reverse CRC is taken now.
  const auto* data = reinterpret_cast<const unsigned char*>(line);
  const std::uint16_t csequence = crc_forward(data, kDataChars);
  const std::uint16_t reverse = crc_reverse(data, kDataChars);
  std::uint32_t v = (static_cast<std::uint32_t>(linenumber) & kLineNumberMask) << kLineNumberShift |
                    (csequence & kLineSumMask);
  put_base216(line + kLineNumberAt, v, kLineNumberDigits);
  put_crc2(line, crc_combine(line_crc_reverse(line + kLineNumberAt, kLastCovered - kLineNumberAt), reverse,
                             kDataChars));
}

void decode_data_line(const char* line, unsigned char* bytes) {
  std::uint32_t values[2 * kGroups];
  for (int i = 0; i < 2 * kGroups; ++i) values[i] = get_base216(line + kGroupChars * i, kGroupChars);
  unpack_half(values, bytes);
  unpack_half(values + kGroups, bytes + kHalfBytes);
}

bool data_line_ok(const char* line, int& linenumber) {
  std::uint16_t stored;
  crc_n_lnum(stored, linenumber, line);
  return (line_crc(line, kDataChars) & kLineSumMask) == stored;
}

void format_header_line(char* line, int part, int parts, const char* hdrname, long length,
                        int lines, int n) {
  std::snprintf(line, kLineBuffer, " go_qv. %03d of %03d %-12s %07ld %04X %03X (QORVA v2.0) %s%c",
                part, parts, hdrname, length, static_cast<unsigned>(lines * kDataChars),
                static_cast<unsigned>(n), kMarker.data(), kExtended);
  add_frame_checks(line);
}

void format_stop_line(char* line, const char* part_name, int parts, std::uint32_t timestamp) {
  std::memset(line, ' ', kMarkerPos);
  std::snprintf(line + kMarkerPos, kLineBuffer - kMarkerPos, "%s%c", kMarker.data(), kExtended);
  char text[kLineBuffer];
  int n = parts > 1
              ? std::snprintf(text, sizeof text, " stop_qv. (%s/%02X) [%lX]", part_name,
                              static_cast<unsigned>(parts), static_cast<unsigned long>(timestamp))
              : std::snprintf(text, sizeof text, " stop_qv. (%s) [%lX]", part_name,
                              static_cast<unsigned long>(timestamp));
  std::memcpy(line, text, static_cast<std::size_t>(std::min(n, kMarkerPos)));
  add_frame_checks(line);
}

// Both look at the first character first: a data line never begins with
// the blank (it is no code character), and the decoder asks this of every
// line.
bool is_header_line(const char* line) {
  return line[0] == kHeaderStart[0] &&
         std::strncmp(line, kHeaderStart.data(), kHeaderStart.size()) == 0;
}

bool is_stop_line(const char* line) {
  return line[0] == kStopStart[0] && std::strncmp(line, kStopStart.data(), kStopStart.size()) == 0;
}

namespace {

// "001 of 002 NAME.EXT 0020000 0A00 200 (QORVA v2.0) marker": one
// conversion for each word.
constexpr std::string_view kHeaderWordsRead = "%d %80s %d %80s %ld %80s %80s %80s %80s %80s";
constexpr int kHeaderWords = static_cast<int>(std::ranges::count(kHeaderWordsRead, '%'));

}  // namespace

int read_header(const char* line, header_fields& fields) {
  char skip[kLineBuffer], lines_field[kLineBuffer];
  fields = header_fields{};
  if (std::strlen(line) < kHeaderFieldsAt) return 0;
  int read = std::sscanf(line + kHeaderFieldsAt, kHeaderWordsRead.data(), &fields.part, skip, &fields.parts,
                         fields.filename, &fields.length, skip, lines_field, skip, skip, fields.marker);
  if (read >= 7) fields.splitsize = get_hex(lines_field);
  return read < 0 ? 0 : read;
}

bool read_complete_header(const char* line, header_fields& fields) {
  return read_header(line, fields) == kHeaderWords;
}

bool read_stop_timestamp(const char* line, std::uint32_t& timestamp) {
  char word[kLineBuffer];
  unsigned long value = 0;
  if (std::sscanf(line, " stop_qv. %80s [%8lx]", word, &value) != 2) return false;
  timestamp = static_cast<std::uint32_t>(value);
  return true;
}

namespace {

// The characters from position 0 through the marker are what a line
// formatted anew has; after it stands the frame's mark (or, in a header,
// the announcement of an extended name).
bool same_frame(const char* line, const char* formatted, bool header) {
  constexpr int kThroughMarker = kMarkerPos + static_cast<int>(kMarker.size());
  const char mark = line[kThroughMarker];
  return std::strncmp(line, formatted, kThroughMarker) == 0 &&
         (mark == kExtended || (header && mark == kExtendedName));
}

}  // namespace

bool is_canonical_header(const char* line) {
  header_fields h;
  if (!is_header_line(line) || !read_complete_header(line, h) || h.splitsize == 0) return false;
  char formatted[kLineBuffer];
  format_header_line(formatted, h.part, h.parts, h.filename, h.length,
                     lines_in_part(h.part, h.parts, h.length, h.splitsize), h.splitsize);
  return same_frame(line, formatted, true);
}

bool is_canonical_stop(const char* line) {
  if (!is_stop_line(line)) return false;
  char name[kLineBuffer];
  unsigned parts = 1;
  unsigned long timestamp = 0;
  if (std::sscanf(line, " stop_qv. (%80[^/)]/%2X) [%8lX]", name, &parts, &timestamp) != 3 &&
      std::sscanf(line, " stop_qv. (%80[^)]) [%8lX]", name, &timestamp) != 2)
    return false;
  char formatted[kLineBuffer];
  format_stop_line(formatted, name, static_cast<int>(parts), static_cast<std::uint32_t>(timestamp));
  return same_frame(line, formatted, false);
}

path_parts split_path(std::string_view path) {
  std::size_t name_at = path.find_last_of("/\\:");
  name_at = name_at == std::string_view::npos ? 0 : name_at + 1;
  std::string_view file = path.substr(name_at);
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) dot = file.size();
  return {std::string(path.substr(0, name_at)), std::string(file.substr(0, dot)),
          std::string(file.substr(dot))};
}

std::string part_base_name(std::string_view name) { return cleaned(name, kBaseWidth); }
std::string part_extension(std::string_view ext) { return cleaned(ext, kExtWidth); }

int lines_in_part(int part, int parts, long length, int n) {
  if (part != parts) return n;
  const int rest = static_cast<int>(((length + kLineBytes - 1) / kLineBytes) % n);
  return rest == 0 ? n : rest;
}

bool set_numbers_hold(int parts, long length, int n) {
  if (parts < 1 || n < 1 || n > kMaxLines || length < 1 || length > kMaxFileLength) return false;
  const long lines = (length + kLineBytes - 1) / kLineBytes;
  return parts == (lines + n - 1) / n;
}

std::string part_file_name(std::string_view base, int part, int parts) {
  char suffix[8];
  if (parts == 1)
    std::snprintf(suffix, sizeof suffix, ".qvl");
  else
    std::snprintf(suffix, sizeof suffix, ".p%02x", static_cast<unsigned>(part & 0xFF));
  return std::string(base) + suffix;
}

std::string header_name(std::string_view base, std::string_view ext) {
  std::string name = to_upper(base);
  if (!ext.empty()) {
    name += '.';
    name += to_upper(ext);
  }
  return name;
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace engine
