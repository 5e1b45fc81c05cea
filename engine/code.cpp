#include "engine/code.h"

#include <cstring>
#include <string_view>

namespace engine {

unsigned char code[kCodeSize];
unsigned char decode[256];
std::uint16_t crctab[256];
std::uint16_t crc_position[kCrcPositions][256];
std::uint32_t data_position[kDataPositions][256];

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

constexpr std::string_view kMarkerStart = "\xB0\xB1";  // first two marker characters
constexpr int kCheckCharOffset = 4;  // check character: marker position + 4

}  // namespace

void init_crctab() {
  for (int n = 0; n < 256; ++n) {
    std::uint16_t entry = 0;
    for (int k = 0; k < 8; ++k)
      if (n & (0x80 >> k)) entry ^= bitrmdrs[k];
    crctab[n] = entry;
  }
  for (int c = 0; c < 256; ++c) {
    crc_position[0][c] = static_cast<std::uint16_t>(c);
    for (int n = 1; n < kCrcPositions; ++n) crc_position[n][c] = crc_step(crc_position[n - 1][c], 0);
    for (int i = 0; i < kDataPositions; ++i)
      data_position[i][c] = static_cast<std::uint32_t>(crc_position[kDataPositions - 1 - i][c]) << 16 |
                            crc_position[i][c];
  }
}

void init_decodetab() {
  std::memset(decode, kNotCode, sizeof decode);
  int digit = 0;
  for (const CodeRange& r : kCodeRanges)
    for (int c = r.first; c <= r.last; ++c) decode[c] = static_cast<unsigned char>(digit++);
}

void init_codetab() {
  int digit = 0;
  for (const CodeRange& r : kCodeRanges)
    for (int c = r.first; c <= r.last; ++c) code[digit++] = static_cast<unsigned char>(c);
}

std::uint16_t line_crc(const char* text, int n) {
  std::uint16_t crc = 0;
  for (int i = 0; i < n; ++i) crc = crc_step(crc, static_cast<unsigned char>(text[i]));
  return crc;
}

std::uint16_t line_crc_reverse(const char* text, int last) {
  std::uint16_t crc = 0;
  for (int i = last; i >= 0; --i) crc = crc_step(crc, static_cast<unsigned char>(text[i]));
  return crc;
}

namespace {

std::uint32_t data_sums(const char* line) {
  // Four independent sums keep the lookups in flight together.
  const unsigned char* c = reinterpret_cast<const unsigned char*>(line);
  std::uint32_t sums[4] = {};
  for (int i = 0; i < kDataPositions; i += 4)
    for (int k = 0; k < 4; ++k) sums[k] ^= data_position[i + k][c[i + k]];
  return sums[0] ^ sums[1] ^ sums[2] ^ sums[3];
}

void put_crc2(char* line, std::uint16_t crc) {
  put_base216(line + 67, crc & 0x7FFF, 2);
  line[69] = '\0';
}

}  // namespace

std::uint16_t data_crc(const char* line) { return static_cast<std::uint16_t>(data_sums(line) >> 16); }

void add_data_checks(char* line, int linenumber) {
  const std::uint32_t sums = data_sums(line);
  const std::uint32_t v = static_cast<std::uint32_t>(linenumber & 0x1FF) << 14 | (sums >> 16 & 0x3FFF);
  put_base216(line + kDataPositions, v, 3);
  std::uint16_t crc = static_cast<std::uint16_t>(sums);
  for (int i = kDataPositions; i < kCrcPositions; ++i)
    crc ^= crc_position[i][static_cast<unsigned char>(line[i])];
  put_crc2(line, crc);
}

void crc_n_lnum(std::uint16_t& crc, int& linenumber, const char* line) {
  std::uint32_t v = get_base216(line + 64, 3);
  crc = static_cast<std::uint16_t>(v & 0x3FFF);
  linenumber = static_cast<int>(v >> 14);
}

void crc2(std::uint16_t& crc, const char* line) {
  crc = static_cast<std::uint16_t>(get_base216(line + 67, 2));
}

void add_crc2(char* line) {
  // Positions 66 down to 0: position i is shifted in i places before the end.
  std::uint16_t crc = 0;
  for (int i = 0; i < kCrcPositions; ++i) crc ^= crc_position[i][static_cast<unsigned char>(line[i])];
  put_crc2(line, crc);
}

int mcrc(char* line, int flag) {
  std::string_view text(line);
  std::size_t found = text.find(kMarkerStart);
  if (found == std::string_view::npos) return 0;
  int pos = static_cast<int>(found);
  // A received line may end right after the marker: the check character
  // must lie inside the text (or, when writing, at its end).
  if (pos + kCheckCharOffset > static_cast<int>(text.size())) return 0;
  int value = line_crc(line, pos + kCheckCharOffset) % kCodeSize;
  char& check = line[pos + kCheckCharOffset];
  if (flag) {
    check = static_cast<char>(code[value]);
    return value;
  }
  return decode[static_cast<unsigned char>(check)] == value ? 1 : 0;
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
