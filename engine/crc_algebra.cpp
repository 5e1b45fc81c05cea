#include "engine/crc_algebra.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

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
// of the register, so a block of k bytes folds in with k independent table
// loads: byte i of the block (with the register's two bytes over the first
// two) lands at distance k + 1 - i. kDir is +1 to read p[0], p[1], ... and
// -1 to read p[0], p[-1], ...
constexpr std::size_t kBlock = 16;

template <int kDir>
std::uint16_t fold(std::uint16_t x, const unsigned char* p, std::size_t k) {
  const auto& t = crc_shift_table;
  if (k == 1) return static_cast<std::uint16_t>(x << 8) ^ t[2][(x >> 8) ^ p[0]];
  std::uint16_t folded = t[k + 1][(x >> 8) ^ p[0]] ^ t[k][(x & 0xFF) ^ p[kDir]];
  for (std::size_t i = 2; i < k; ++i)
    folded ^= t[k + 1 - i][p[kDir * static_cast<std::ptrdiff_t>(i)]];
  return folded;
}

// The line CRC of a text is the XMODEM CRC of all but its last two
// characters with those two characters added in: no reduction reaches them.
template <int kDir>
std::uint16_t table_crc(const unsigned char* first, std::size_t n) {
  if (n < 2) return n ? first[0] : 0;
  std::uint16_t x = 0;
  const unsigned char* p = first;
  for (std::size_t left = n - 2; left > 0;) {
    const std::size_t k = left < kBlock ? left : kBlock;
    x = fold<kDir>(x, p, k);
    p += kDir * static_cast<std::ptrdiff_t>(k);
    left -= k;
  }
  return x ^ static_cast<std::uint16_t>(p[0] << 8 | p[kDir]);
}

#if defined(__x86_64__)

// Carry-less multiplication: the text is taken as 64-bit words, word k from
// the end standing for w * x^(64k). Each word is multiplied by x^(64k) mod P
// on its own, the sum is brought below x^64 and then reduced to 16 bits by
// Barrett's method with mu = x^64 / P. Every step is linear, so the result
// is right for all texts when it is right for each single bit.
constexpr int kClmulWords = kCrcClmulMaxLength / 8;

constexpr std::uint64_t x_power_mod_p(int power) {
  std::uint32_t v = 1;
  for (int i = 0; i < power; ++i) {
    v <<= 1;
    if (v & 0x10000) v ^= 0x10000 | kPolynomial;
  }
  return v;
}

constexpr std::array<std::uint64_t, kClmulWords> word_weights() {
  std::array<std::uint64_t, kClmulWords> w{};
  for (int k = 0; k < kClmulWords; ++k) w[k] = x_power_mod_p(64 * k);
  return w;
}

constexpr std::uint64_t barrett_mu() {
  unsigned __int128 rest = static_cast<unsigned __int128>(1) << 64;
  std::uint64_t quotient = 0;
  for (int d = 64; d >= 16; --d)
    if ((rest >> d) & 1) {
      rest ^= static_cast<unsigned __int128>(0x10000 | kPolynomial) << (d - 16);
      quotient |= std::uint64_t{1} << (d - 16);
    }
  return quotient;
}

constexpr std::array<std::uint64_t, kClmulWords> kWordWeights = word_weights();
constexpr std::uint64_t kMu = barrett_mu();

std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Word k of a text of n characters (k = 0 at its end). Read forward, the
// first character is the highest, so words are big-endian from the end;
// read in reverse, words are little-endian from the start. The last word
// may be short: it is read overlapping its neighbour and shifted down.
template <int kDir>
std::uint64_t word(const unsigned char* text, std::size_t n, std::size_t k, std::size_t words) {
  const unsigned short_by = (8 - n % 8) % 8 * 8;
  const bool short_word = k == words - 1 && short_by;
  if constexpr (kDir > 0)
    return short_word ? __builtin_bswap64(load64(text)) >> short_by
                      : __builtin_bswap64(load64(text + n - 8 * (k + 1)));
  else
    return short_word ? load64(text + n - 8) >> short_by : load64(text + 8 * k);
}

__attribute__((target("pclmul"))) __m128i times(__m128i a, std::uint64_t b) {
  return _mm_clmulepi64_si128(a, _mm_cvtsi64_si128(static_cast<long long>(b)), 0);
}

__m128i as_vector(std::uint64_t v) { return _mm_cvtsi64_si128(static_cast<long long>(v)); }

// The sums stay in vector registers: moving them to and fro would cost
// more than the multiplications.
template <int kDir>
__attribute__((target("pclmul"))) std::uint16_t clmul_crc(const unsigned char* text,
                                                          std::size_t n) {
  const std::size_t words = (n + 7) / 8;
  __m128i sum = as_vector(word<kDir>(text, n, 0, words));
  for (std::size_t k = 1; k < words; ++k)
    sum = _mm_xor_si128(sum, times(as_vector(word<kDir>(text, n, k, words)), kWordWeights[k]));
  // The part from x^64 up times x^64 mod P brings the sum below x^64.
  const __m128i v =
      _mm_xor_si128(_mm_move_epi64(sum), times(_mm_srli_si128(sum, 8), kWordWeights[1]));
  // Barrett: quotient = (v / x^16) * mu / x^48, remainder = v - quotient * P.
  const __m128i quotient = _mm_srli_si128(times(_mm_srli_epi64(v, 16), kMu), 6);
  const __m128i rest = _mm_xor_si128(v, times(quotient, 0x10000 | kPolynomial));
  return static_cast<std::uint16_t>(_mm_cvtsi128_si32(rest));
}

#endif

template <int kDir>
std::uint16_t line_crc(const unsigned char* text, std::size_t n) {
  if (n >= 8 && n <= kCrcClmulMaxLength && crc_kernels::clmul_available())
    return kDir > 0 ? crc_kernels::clmul_forward(text, n) : crc_kernels::clmul_reverse(text, n);
  return kDir > 0 ? crc_kernels::table_forward(text, n) : crc_kernels::table_reverse(text, n);
}

}  // namespace

constinit const std::array<CrcByteTable, kCrcMaxShift> crc_shift_table = power_tables<times_x>();
constinit const std::array<CrcByteTable, kCrcMaxShift> crc_unshift_table = power_tables<over_x>();

std::uint16_t crc_forward(const unsigned char* text, std::size_t n) {
  return line_crc<+1>(text, n);
}

std::uint16_t crc_reverse(const unsigned char* text, std::size_t n) {
  return line_crc<-1>(text, n);
}

namespace crc_kernels {

std::uint16_t table_forward(const unsigned char* text, std::size_t n) {
  return table_crc<+1>(text, n);
}

std::uint16_t table_reverse(const unsigned char* text, std::size_t n) {
  return n ? table_crc<-1>(text + n - 1, n) : 0;
}

#if defined(__x86_64__)

bool clmul_available() {
  // One CPUID query (leaf 1, ECX bit 1): the compiler's full feature scan
  // asks many, and each one traps to the host on a virtual machine.
  static const bool available = [] {
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_PCLMUL) != 0;
  }();
  return available;
}

std::uint16_t clmul_forward(const unsigned char* text, std::size_t n) {
  return clmul_crc<+1>(text, n);
}

std::uint16_t clmul_reverse(const unsigned char* text, std::size_t n) {
  return clmul_crc<-1>(text, n);
}

#else

bool clmul_available() { return false; }
std::uint16_t clmul_forward(const unsigned char* text, std::size_t n) {
  return table_forward(text, n);
}
std::uint16_t clmul_reverse(const unsigned char* text, std::size_t n) {
  return table_reverse(text, n);
}

#endif

}  // namespace crc_kernels

}  // namespace engine
