#include "engine/crc_algebra.h"

namespace engine {
namespace {

constexpr std::uint16_t kPolynomial = 0x1021;  // P without its x^16 term

constexpr std::uint16_t times_x(std::uint16_t v) {
  return static_cast<std::uint16_t>((v << 1) ^ ((v & 0x8000) ? kPolynomial : 0));
}

// v / x: an odd v first takes P in, which is odd and has the x^16 term.
constexpr std::uint16_t over_x(std::uint16_t v) {
  return (v & 1) ? static_cast<std::uint16_t>(((v ^ kPolynomial) >> 1) | 0x8000)
                 : static_cast<std::uint16_t>(v >> 1);
}

template <std::uint16_t (*kStep)(std::uint16_t)>
constexpr std::array<CrcByteTable, kCrcMaxShift> power_tables() {
  std::array<CrcByteTable, kCrcMaxShift> tables{};
  for (int b = 0; b < 256; ++b) tables[0][b] = static_cast<std::uint16_t>(b);
  for (int m = 1; m < kCrcMaxShift; ++m)
    for (int b = 0; b < 256; ++b) {
      std::uint16_t v = tables[m - 1][b];
      for (int bit = 0; bit < 8; ++bit) v = kStep(v);
      tables[m][b] = v;
    }
  return tables;
}

// The CRC with 16 zero bits appended (XMODEM): the next byte meets the top
// of the register, so eight bytes can be folded in at once. kDir is +1 to
// read p[0], p[1], ... and -1 to read p[0], p[-1], ...
template <int kDir>
std::uint16_t fold8(std::uint16_t x, const unsigned char* p) {
  const auto& t = crc_shift_table;
  return t[9][(x >> 8) ^ p[0]] ^ t[8][(x & 0xFF) ^ p[kDir]] ^ t[7][p[2 * kDir]] ^
         t[6][p[3 * kDir]] ^ t[5][p[4 * kDir]] ^ t[4][p[5 * kDir]] ^ t[3][p[6 * kDir]] ^
         t[2][p[7 * kDir]];
}

std::uint16_t fold1(std::uint16_t x, unsigned char c) {
  return static_cast<std::uint16_t>(x << 8) ^ crc_shift_table[2][(x >> 8) ^ c];
}

template <int kDir>
std::uint16_t xmodem_update(std::uint16_t x, const unsigned char* p, std::size_t n) {
  for (; n >= 8; p += 8 * kDir, n -= 8) x = fold8<kDir>(x, p);
  for (; n > 0; p += kDir, --n) x = fold1(x, *p);
  return x;
}

// The line CRC of a text is the XMODEM CRC of all but its last two
// characters with those two characters added in: no reduction reaches them.
template <int kDir>
std::uint16_t last_two(std::uint16_t x, const unsigned char* p) {
  return x ^ static_cast<std::uint16_t>(p[0] << 8 | p[kDir]);
}

template <int kDir>
std::uint16_t line_crc(const unsigned char* first, std::size_t n) {
  if (n < 2) return n ? first[0] : 0;
  return last_two<kDir>(xmodem_update<kDir>(0, first, n - 2),
                        first + kDir * static_cast<std::ptrdiff_t>(n - 2));
}

}  // namespace

constinit const std::array<CrcByteTable, kCrcMaxShift> crc_shift_table = power_tables<times_x>();
constinit const std::array<CrcByteTable, kCrcMaxShift> crc_unshift_table = power_tables<over_x>();

std::uint16_t sliced_line_crc(const unsigned char* text, std::size_t n) {
  return line_crc<+1>(text, n);
}

std::uint16_t sliced_line_crc_reverse(const unsigned char* text, std::size_t n) {
  return n ? line_crc<-1>(text + n - 1, n) : 0;
}

CrcPair sliced_line_crcs(const unsigned char* text, std::size_t n) {
  if (n < 2) return {sliced_line_crc(text, n), sliced_line_crc(text, n)};
  // Two independent chains in one loop keep the table loads overlapped.
  const unsigned char* forward = text;
  const unsigned char* reverse = text + n - 1;
  std::uint16_t xf = 0, xr = 0;
  std::size_t left = n - 2;
  for (; left >= 8; left -= 8, forward += 8, reverse -= 8) {
    xf = fold8<+1>(xf, forward);
    xr = fold8<-1>(xr, reverse);
  }
  for (; left > 0; --left) {
    xf = fold1(xf, *forward++);
    xr = fold1(xr, *reverse--);
  }
  return {last_two<+1>(xf, forward), last_two<-1>(xr, reverse)};
}

}  // namespace engine
