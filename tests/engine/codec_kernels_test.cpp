// The tuned line codec held against the definitions it must match byte for
// byte: bits cut into 31-bit values, base-216 digits one division at a
// time, both checksums one table step per character.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "engine/code.h"
#include "engine/format.h"

namespace {

using engine::code;
using engine::decode;

std::uint16_t one_step_crc(const std::string& text) {
  std::uint16_t crc = 0;
  for (unsigned char c : text) crc = engine::crc_step(crc, c);
  return crc;
}

std::string digits(std::uint32_t v, int count) {
  std::string out;
  for (int d = 0; d < count - 1; ++d, v /= 216) out += static_cast<char>(code[v % 216]);
  return out + static_cast<char>(code[v]);
}

int bit_of(const unsigned char* bytes, int bit) { return bytes[bit / 8] >> (7 - bit % 8) & 1; }

std::string defined_data_line(const unsigned char* bytes, int number) {
  std::string line;
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < 8; ++i) {
      std::uint32_t v = 0;
      for (int b = 0; b < 31; ++b) v = v << 1 | bit_of(bytes + 31 * half, 31 * i + b);
      line += digits(v, 4);
    }
  line +=
      digits(static_cast<std::uint32_t>(number & 0x1FF) << 14 | (one_step_crc(line) & 0x3FFF), 3);
  return line + digits(one_step_crc(std::string(line.rbegin(), line.rend())) & 0x7FFF, 2);
}

// The low 31 bits of each group's value carry the data.
std::string defined_bytes(const char* line) {
  std::string bytes(62, '\0');
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < 8; ++i) {
      std::uint32_t v = 0;
      for (int d = 3; d >= 0; --d)
        v = v * 216 + decode[static_cast<unsigned char>(line[32 * half + 4 * i + d])];
      for (int b = 0; b < 31; ++b) {
        const int bit = 31 * i + b;
        if (v >> (30 - b) & 1) bytes[31 * half + bit / 8] |= static_cast<char>(0x80 >> bit % 8);
      }
    }
  return bytes;
}

TEST(CodecKernels, DataLinesAreWrittenAsDefined) {
  std::mt19937 rng(31);
  for (int round = 0; round < 3000; ++round) {
    unsigned char bytes[engine::kLineBytes];
    const int fill = round % 3;  // random, all zero, all ones
    for (unsigned char& b : bytes)
      b = fill == 0 ? static_cast<unsigned char>(rng()) : fill == 1 ? 0 : 0xFF;
    const int number = round % 512;
    char line[engine::kLineBuffer];
    engine::encode_data_line(line, bytes, number);
    ASSERT_EQ(std::string(line), defined_data_line(bytes, number)) << "round " << round;
  }
}

TEST(CodecKernels, DataLinesAreReadAsDefined) {
  std::mt19937 rng(37);
  for (int round = 0; round < 3000; ++round) {
    // Code characters only, then any characters: values above 31 bits and
    // digits of 255 must come out as the definition has them.
    char line[engine::kLineBuffer] = {};
    for (int i = 0; i < 64; ++i)
      line[i] = static_cast<char>(round % 2 ? code[rng() % 216] : 1 + rng() % 255);
    unsigned char bytes[engine::kLineBytes];
    engine::decode_data_line(line, bytes);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(bytes), 62), defined_bytes(line))
        << "round " << round;
  }
}

TEST(CodecKernels, Base216NumbersOfEveryWidth) {
  std::mt19937 rng(43);
  const std::uint32_t limits[] = {216, 216 * 216, 216 * 216 * 216, 2147483648u};
  for (int width = 1; width <= 4; ++width)
    for (std::uint32_t v :
         {0u, limits[width - 1] - 1, static_cast<std::uint32_t>(rng() % limits[width - 1])}) {
      char out[4];
      engine::put_base216(out, v, width);
      EXPECT_EQ(std::string(out, width), digits(v, width)) << v;
      EXPECT_EQ(engine::get_base216(out, width), v);
    }
}

}  // namespace
