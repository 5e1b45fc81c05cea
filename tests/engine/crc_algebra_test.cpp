/*
 * Checks the CRC shortcuts against a plain reference that feeds one character after another
 * through crc_step, starting from 0. Fixed, random and single-bit texts go through the kernels
 * forward and in reverse. Combine, shift and unshift are then held to the reference CRC of the
 * text they stand for. The random generators have constant seeds, so a failure shows up again on
 * the next run.
 */
#include "engine/crc_algebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/code.h"

namespace {

// The line CRC as defined: one table step per character.
std::uint16_t one_step_crc(const std::string& text) {
  std::uint16_t crc = 0;
  for (unsigned char c : text) crc = engine::crc_step(crc, c);
  return crc;
}

using engine::crc_combine;
using engine::crc_forward;
using engine::crc_reverse;
using engine::crc_shift;
using engine::crc_unshift;

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string random_text(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

TEST(CrcAlgebra, KnownValues) {
  EXPECT_EQ(crc_forward(bytes("abc"), 3), 0x1EE4);
  EXPECT_EQ(crc_forward(bytes("123456789"), 9), 0xBEEF);
  // Reverse reads from the last character on, so "cba" taken backwards is "abc" and must give the
  // CRC above.
  EXPECT_EQ(crc_reverse(bytes("cba"), 3), 0x1EE4);
  EXPECT_EQ(crc_forward(bytes(""), 0), 0);
  EXPECT_EQ(crc_reverse(bytes(""), 0), 0);
}

struct Kernel {
  const char* name;
  std::uint16_t (*forward)(const unsigned char*, std::size_t);
  std::uint16_t (*reverse)(const unsigned char*, std::size_t);
  std::size_t shortest, longest;
};

std::vector<Kernel> kernels() {
  namespace k = engine::crc_kernels;
  std::vector<Kernel> all = {{"dispatch", crc_forward, crc_reverse, 0, 140},
                             {"tables", k::table_forward, k::table_reverse, 0, 140}};
  // Where this is false the tests run on two kernels, not three. The clmul pair is tried from 8
  // bytes up to its own maximum, while the other two also take lengths 0 to 7.
  if (k::clmul_available())
    all.push_back({"clmul", k::clmul_forward, k::clmul_reverse, 8, engine::kCrcClmulMaxLength});
  return all;
}

TEST(CrcAlgebra, EveryKernelMatchesOneStepPerCharacterAtEveryLength) {
  std::mt19937 rng(7);
  for (const Kernel& kernel : kernels())
    for (std::size_t n = kernel.shortest; n <= kernel.longest; ++n)
      for (int round = 0; round < 20; ++round) {
        const std::string text = random_text(rng, n);
        const std::string reversed(text.rbegin(), text.rend());
        ASSERT_EQ(kernel.forward(bytes(text), n), one_step_crc(text)) << kernel.name << " " << n;
        ASSERT_EQ(kernel.reverse(bytes(text), n), one_step_crc(reversed))
            << kernel.name << " " << n;
      }
}

// Every kernel is linear in the text, so being right on each single bit
// makes it right on every text of that length.
TEST(CrcAlgebra, EveryKernelIsRightOnEachSingleBit) {
  for (const Kernel& kernel : kernels())
    for (std::size_t n = std::max<std::size_t>(kernel.shortest, 1); n <= kernel.longest; ++n)
      for (std::size_t bit = 0; bit < 8 * n; ++bit) {
        std::string text(n, '\0');
        // Bit 0 is the top bit of byte 0; bit 10 gives byte 1 and 0x80 >> 2 = 0x20.
        text[bit / 8] = static_cast<char>(0x80 >> bit % 8);
        const std::string reversed(text.rbegin(), text.rend());
        ASSERT_EQ(kernel.forward(bytes(text), n), one_step_crc(text)) << kernel.name << " " << n;
        ASSERT_EQ(kernel.reverse(bytes(text), n), one_step_crc(reversed))
            << kernel.name << " " << n;
      }
}

TEST(CrcAlgebra, CombinationJoinsTwoTexts) {
  std::mt19937 rng(11);
  for (int length_b = 0; length_b < engine::kCrcMaxShift - 1; ++length_b)
    for (int round = 0; round < 20; ++round) {
      const std::string a = random_text(rng, rng() % 80);
      const std::string b = random_text(rng, length_b);
      // Only the length of b is passed: with a start value of 0, the CRC of a moved on by length_b
      // bytes and the CRC of b settle the result.
      ASSERT_EQ(crc_combine(one_step_crc(a), one_step_crc(b), length_b), one_step_crc(a + b));
    }
}

TEST(CrcAlgebra, ShiftAppendsZeroBytesAndUnshiftUndoesIt) {
  std::mt19937 rng(13);
  for (int bytes_shifted = 0; bytes_shifted < engine::kCrcMaxShift - 1; ++bytes_shifted)
    for (int round = 0; round < 50; ++round) {
      const std::string text = random_text(rng, 1 + rng() % 70);
      const std::uint16_t crc = one_step_crc(text);
      const std::uint16_t shifted = crc_shift(crc, bytes_shifted);
      ASSERT_EQ(shifted, one_step_crc(text + std::string(bytes_shifted, '\0')));
      ASSERT_EQ(crc_unshift(shifted, bytes_shifted), crc);
    }
  // The loop ends at kCrcMaxShift - 2, so the next larger shift is checked here: undone in one go,
  // it must equal 40 bytes undone and then kCrcMaxShift - 41, which add up to the same distance.
  EXPECT_EQ(crc_unshift(0x8000, engine::kCrcMaxShift - 1),
            crc_unshift(crc_unshift(0x8000, 40), engine::kCrcMaxShift - 41));
}

}  // namespace
