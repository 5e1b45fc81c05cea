// The engine's 216-character line code, base-216 numbers, the table-driven
// line CRC and the four checks that protect a single framed line.
#pragma once

#include <cstdint>
#include <cstring>

namespace engine {

constexpr int kCodeSize = 216;
constexpr unsigned char kNotCode = 255;  // decode[] of a character outside the code

constexpr int kCodePairs = kCodeSize * kCodeSize;

// The tables are constants, built by the compiler from the rules in
// code.cpp. Plain arrays: indexing a std::array of them made the compiler
// turn the decoder's digit loop into slow vector code.
struct CodeTables {
  unsigned char code[kCodeSize];           // digit -> character
  unsigned char decode[256];               // character -> digit, or kNotCode
  std::uint16_t crctab[256];               // CRC table of x^16 + x^12 + x^5 + 1
  unsigned char code_pair[kCodePairs][2];  // the two characters of v < 216^2, low digit first
};
extern const CodeTables kCodeTables;
inline constexpr const auto& code = kCodeTables.code;
inline constexpr const auto& decode = kCodeTables.decode;
inline constexpr const auto& crctab = kCodeTables.crctab;
inline constexpr const auto& code_pair = kCodeTables.code_pair;

// One step of the line CRC: the character is shifted into the register
// (not combined with its top byte), so no zero bits are ever appended.
inline std::uint16_t crc_step(std::uint16_t crc, unsigned char c) {
  return static_cast<std::uint16_t>(((crc << 8) | c) ^ crctab[crc >> 8]);
}

// Line CRC of n characters, first to last, starting from 0.
std::uint16_t line_crc(const char* text, int n);
// Line CRC of text[last], text[last - 1], ... text[0], starting from 0.
std::uint16_t line_crc_reverse(const char* text, int last);

// Base-216 numbers, least significant digit first. Two digits a step: one
// division by 216^2 in place of two by 216, and a division by a constant
// is compiled as a multiplication.
inline void put_base216(char* out, std::uint32_t value, int digits) {
  for (; digits > 2; digits -= 2, out += 2, value /= kCodePairs)
    std::memcpy(out, code_pair[value % kCodePairs], 2);
  if (digits == 2)
    std::memcpy(out, code_pair[value], 2);
  else
    out[0] = static_cast<char>(code[value]);
}

// Each digit times its weight: the products do not wait for one another.
inline std::uint32_t get_base216(const char* in, int digits) {
  std::uint32_t value = 0, weight = 1;
  for (int i = 0; i < digits; ++i, weight *= kCodeSize)
    value += weight * decode[static_cast<unsigned char>(in[i])];
  return value;
}

// Framed-line checks. A line holds at least 69 readable characters.
void crc_n_lnum(std::uint16_t& crc, int& linenumber, const char* line);
void crc2(std::uint16_t& crc, const char* line);
void add_crc2(char* line);        // fills positions 67, 68 and the NUL at 69
// The same from the reverse line CRC of positions 66 down to 0, known already.
void put_crc2(char* line, std::uint16_t reverse_crc);
// The check character after the marker: written (flag nonzero; its value)
// or verified (1 when it holds); 0 for a line without the marker.
int mcrc(char* line, int flag);
int put_check_char(char* line);
int check_char_holds(const char* line);

// Skips leading "0"s, then reads a hexadecimal number; its low 16 bits.
std::uint16_t get_hex(const char* text);

}  // namespace engine
