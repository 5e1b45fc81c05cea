// The line CRC as algebra over GF(2): the CRC of a text is the text itself,
// read as one polynomial, modulo P = x^16 + x^12 + x^5 + 1. It is linear, so
// a character c at distance m bytes from the end of a text contributes
// c * x^(8m) mod P whatever the other characters are. These tables and
// kernels let the codec loops take many characters per step and let the
// line rebuilder solve for a character instead of trying each one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

// Distances the tables cover: a whole line and one byte more.
constexpr int kCrcMaxShift = 72;

using CrcByteTable = std::array<std::uint16_t, 256>;

// crc_shift_table[m][b] = b * x^(8m) mod P.
extern const std::array<CrcByteTable, kCrcMaxShift> crc_shift_table;
// crc_unshift_table[m][b] = b * x^(-8m) mod P (x is invertible modulo P).
extern const std::array<CrcByteTable, kCrcMaxShift> crc_unshift_table;

// crc * x^(8 * bytes) mod P, for 0 <= bytes < kCrcMaxShift - 1.
inline std::uint16_t crc_shift(std::uint16_t crc, int bytes) {
  return crc_shift_table[bytes + 1][crc >> 8] ^ crc_shift_table[bytes][crc & 0xFF];
}

// crc * x^8 mod P with one table load: the low byte moves up whole.
inline std::uint16_t crc_times_x8(std::uint16_t crc) {
  return static_cast<std::uint16_t>(crc << 8) ^ crc_shift_table[2][crc >> 8];
}

// crc * x^(-8 * bytes) mod P, for 0 <= bytes < kCrcMaxShift: the inverse of
// crc_shift.
inline std::uint16_t crc_unshift(std::uint16_t crc, int bytes) {
  if (bytes == 0) return crc;
  return crc_unshift_table[bytes - 1][crc >> 8] ^ crc_unshift_table[bytes][crc & 0xFF];
}

// Line CRC of A followed by B, from the CRCs of A and of B, for
// |B| < kCrcMaxShift - 1.
inline std::uint16_t crc_combine(std::uint16_t crc_a, std::uint16_t crc_b, int length_b) {
  return crc_shift(crc_a, length_b) ^ crc_b;
}

// Line CRC of text[0] .. text[n - 1], first to last.
std::uint16_t crc_forward(const unsigned char* text, std::size_t n);

// Line CRC of text[n - 1] down to text[0], last to first, as the second
// checksum takes a line.
std::uint16_t crc_reverse(const unsigned char* text, std::size_t n);

// The kernels behind them: tables that take up to sixteen characters a step,
// everywhere; carry-less multiplication for texts of 8 to
// kCrcClmulMaxLength characters where the processor has it.
constexpr std::size_t kCrcClmulMaxLength = 88;
namespace crc_kernels {
std::uint16_t table_forward(const unsigned char* text, std::size_t n);
std::uint16_t table_reverse(const unsigned char* text, std::size_t n);
bool clmul_available();
std::uint16_t clmul_forward(const unsigned char* text, std::size_t n);
std::uint16_t clmul_reverse(const unsigned char* text, std::size_t n);
}  // namespace crc_kernels

}  // namespace engine
