#include "engine/code.h"

#include <cstring>
#include <string_view>

namespace engine {

unsigned char code[kCodeSize];
unsigned char decode[256];
std::uint16_t crctab[256];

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

void put_base216(char* out, std::uint32_t value, int digits) {
  for (int i = 0; i < digits - 1; ++i) {
    out[i] = static_cast<char>(code[value % kCodeSize]);
    value /= kCodeSize;
  }
  out[digits - 1] = static_cast<char>(code[value]);
}

std::uint32_t get_base216(const char* in, int digits) {
  std::uint32_t value = 0;
  for (int i = digits - 1; i >= 0; --i)
    value = value * kCodeSize + decode[static_cast<unsigned char>(in[i])];
  return value;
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
  std::uint16_t crc = line_crc_reverse(line, 66) & 0x7FFF;
  put_base216(line + 67, crc, 2);
  line[69] = '\0';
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
