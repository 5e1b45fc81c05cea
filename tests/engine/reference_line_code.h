// The line CRC one character a step and the code tables, written straight
// from their definitions, to hold the fast kernels against.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace reference {

inline const std::array<std::uint16_t, 256>& crc_table() {
  static const std::array<std::uint16_t, 256> table = [] {
    constexpr std::uint16_t bit_remainders[8] = {0x9188, 0x48C4, 0x2462, 0x1231,
                                                 0x8108, 0x4084, 0x2042, 0x1021};
    std::array<std::uint16_t, 256> t{};
    for (int n = 0; n < 256; ++n)
      for (int k = 0; k < 8; ++k)
        if (n & (0x80 >> k)) t[n] ^= bit_remainders[k];
    return t;
  }();
  return table;
}

inline std::uint16_t line_crc(const std::string& text) {
  std::uint16_t crc = 0;
  for (unsigned char c : text)
    crc = static_cast<std::uint16_t>((crc << 8) | c) ^ crc_table()[crc >> 8];
  return crc;
}

struct CodeTables {
  std::array<unsigned char, 216> code{};
  std::array<unsigned char, 256> decode{};
  CodeTables() {
    decode.fill(255);
    int digit = 0;
    for (int c = 0x21; c <= 0xFC; ++c) {
      if (c == 0x2A || c == 0x7F || c == 0x91 || c == 0x93) continue;
      code[digit] = static_cast<unsigned char>(c);
      decode[c] = static_cast<unsigned char>(digit++);
    }
  }
};

}  // namespace reference
