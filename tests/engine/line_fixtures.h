// Framed lines built from the line-code primitives, for tests that damage
// and repair them. Each ends in "\n" as the line reader returns it.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "engine/code.h"

namespace fixtures {

inline void init_tables() {
  engine::init_crctab();
  engine::init_decodetab();
  engine::init_codetab();
}

// A data line with random data characters, the given line number and both
// checksums.
inline std::string data_line(std::uint32_t seed, int line_number) {
  std::mt19937 rng(seed);
  char line[72] = {};
  for (int i = 0; i < 64; ++i) line[i] = static_cast<char>(engine::code[rng() % 216]);
  const std::uint32_t v = (static_cast<std::uint32_t>(line_number & 0x1FF) << 14) |
                          (engine::line_crc(line, 64) & 0x3FFF);
  line[64] = static_cast<char>(engine::code[v % 216]);
  line[65] = static_cast<char>(engine::code[(v / 216) % 216]);
  line[66] = static_cast<char>(engine::code[v / 46656]);
  engine::add_crc2(line);
  return std::string(line) + "\n";
}

// A header or stop line: text (at most 62 characters) padded with blanks,
// the marker, the filler character, check character and second checksum.
inline std::string framed_line(const std::string& text) {
  char line[72] = {};
  std::snprintf(line, sizeof line, "%-62s\xB0\xB1\xB2\xDB", text.c_str());
  engine::mcrc(line, 1);
  engine::add_crc2(line);
  return std::string(line) + "\n";
}

inline std::string header_line() {
  return framed_line(" go_qv. 001 of 002 TEST.BIN     0000124 0040 001 (QORVA v2.0) ");
}

inline std::string stop_line() { return framed_line(" stop_qv. (TEST.P01/02) [5A2B63C1]"); }

}  // namespace fixtures
