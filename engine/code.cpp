#include "engine/code.h"

#include <cstring>
#include <string_view>

#include "engine/crc_algebra.h"
#include "engine/format.h"

namespace engine {

namespace {

// Remainders of the bits of a byte, most significant bit first.
constexpr std::uint16_t bitrmdrs[8] = {0x9188, 0x48C4, 0x2462, 0x1231,
                                       0x8108, 0x4084, 0x2042, 0x1021};

// The ranges of code page 437 that make up the code, in digit order.
struct CodeRange {
  unsigned char first, last;
};
constexpr CodeRange kCodeRanges[] = {
    {0x21, 0x29}, {0x2B, 0x7E}, {0x80, 0x90}, {0x92, 0x92}, {0x94, 0xFC}};

constexpr void init_crctab(std::uint16_t (&table)[256]) {
  for (int n = 0; n < 256; ++n) {
    std::uint16_t entry = 0;
    for (int k = 0; k < 8; ++k)
      if (n & (0x80 >> k)) entry ^= bitrmdrs[k];
    table[n] = entry;
  }
}

constexpr void init_decodetab(unsigned char (&table)[256]) {
  for (unsigned char& entry : table) entry = kNotCode;
  int digit = 0;
  for (const CodeRange& r : kCodeRanges)
    for (int c = r.first; c <= r.last; ++c) table[c] = static_cast<unsigned char>(digit++);
}

// code, then code_pair from it.
constexpr void init_codetab(unsigned char (&table)[kCodeSize], unsigned char (&pairs)[kCodePairs][2]) {
  int digit = 0;
  for (const CodeRange& r : kCodeRanges)
    for (int c = r.first; c <= r.last; ++c) table[digit++] = static_cast<unsigned char>(c);
  for (int v = 0; v < kCodePairs; ++v) {
    pairs[v][0] = table[v % kCodeSize];
    pairs[v][1] = table[v / kCodeSize];
  }
}

constexpr CodeTables build_tables() {
  CodeTables tables{};
  init_crctab(tables.crctab);
  init_decodetab(tables.decode);
  init_codetab(tables.code, tables.code_pair);
  return tables;
}

}  // namespace

constinit const CodeTables kCodeTables = build_tables();

// The kernels of crc_algebra.h take many characters a step; the result is
// that of crc_step applied to one character after the other.
std::uint16_t line_crc(const char* text, int n) {
  if (n <= 0) return 0;
  return crc_forward(reinterpret_cast<const unsigned char*>(text), static_cast<std::size_t>(n));
}

std::uint16_t line_crc_reverse(const char* text, int last) {
  if (last < 0) return 0;
  return crc_reverse(reinterpret_cast<const unsigned char*>(text), static_cast<std::size_t>(last) + 1);
}

void crc_n_lnum(std::uint16_t& crc, int& linenumber, const char* line) {
  std::uint32_t v = get_base216(line + kLineNumberAt, kLineNumberDigits);
  crc = static_cast<std::uint16_t>(v & kLineSumMask);
  linenumber = static_cast<int>(v >> kLineNumberShift);
}

void crc2(std::uint16_t& crc, const char* line) {
  crc = static_cast<std::uint16_t>(get_base216(line + kSecondSumAt, kSecondSumDigits));
}

void add_crc2(char* line) { put_crc2(line, line_crc_reverse(line, kLastCovered)); }

void put_crc2(char* line, std::uint16_t reverse_crc) {
  put_base216(line + kSecondSumAt, reverse_crc & kSecondSumMask, kSecondSumDigits);
  line[kLineChars] = '\0';
}

namespace {

// Where the check character of line stands, or -1 when the line has no
// marker. A received line may end right after the marker: the check
// character must lie inside the text (or, when writing, at its end).
int check_char_position(const char* line) {
  std::string_view text(line);
  std::size_t found = text.find(kMarkerStart);
  if (found == std::string_view::npos) return -1;
  int pos = static_cast<int>(found) + kCheckCharOffset;
  return pos > static_cast<int>(text.size()) ? -1 : pos;
}

int check_char_value(const char* line, int pos) { return line_crc(line, pos) % kCodeSize; }

}  // namespace

int mcrc(char* line, int flag) { return flag ? put_check_char(line) : check_char_holds(line); }

int put_check_char(char* line) {
  const int pos = check_char_position(line);
  if (pos < 0) return 0;
  const int value = check_char_value(line, pos);
  line[pos] = static_cast<char>(code[value]);
  return value;
}

int check_char_holds(const char* line) {
  const int pos = check_char_position(line);
  if (pos < 0) return 0;
  return decode[static_cast<unsigned char>(line[pos])] == check_char_value(line, pos) ? 1 : 0;
}

std::uint16_t get_hex(const char* text) {
  while (*text == '0') ++text;
  while (*text == ' ' || *text == '\t') ++text;
  std::uint16_t value = 0;
  for (;; ++text) {
    int digit;
    if (*text >= '0' && *text <= '9') digit = *text - '0';
    else if (*text >= 'a' && *text <= 'f') digit = *text - 'a' + 10;
    else if (*text >= 'A' && *text <= 'F') digit = *text - 'A' + 10;
    else return value;
    value = static_cast<std::uint16_t>(value << 4 | digit);
  }
}

}  // namespace engine
