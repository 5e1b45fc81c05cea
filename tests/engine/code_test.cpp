/*
 * Pins the base-216 code table, its inverse and the line checksums to fixed values and round
 * trips. Where a routine writes into a line, its counterpart reads the result back, so both must
 * agree on the columns: line number and first checksum from 64, second checksum at 67 and 68, end
 * at 69.
 */
#include "engine/code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace engine {
namespace {

TEST(CodeTest, CodeTableHasTheListedCharacters) {
  // Neighbouring cases straddle gaps: digit 8 is 0x29 and digit 9 is 0x2B, so 0x2A is no code
  // character.
  const struct {
    int digit;
    unsigned char c;
  } cases[] = {{0, '!'}, {8, ')'}, {9, '+'}, {92, '~'}, {93, 0x80}, {110, 0x92}, {111, 0x94}, {215, 0xFC}};
  for (const auto& c : cases) EXPECT_EQ(code[c.digit], c.c) << "digit " << c.digit;
}

TEST(CodeTest, DecodeIsTheInverseAndRejectsTheRest) {
  int in_code = 0;
  for (int c = 0; c < 256; ++c)
    if (decode[c] != kNotCode) {
      ++in_code;
      EXPECT_EQ(code[decode[c]], c);
    }
  // With the round trip above, a full count means no digit is missing or shared.
  EXPECT_EQ(in_code, kCodeSize);
  for (int c : {0x00, 0x0A, 0x1F, 0x20, 0x2A, 0x7F, 0x91, 0x93, 0xFD, 0xFE, 0xFF})
    EXPECT_EQ(decode[c], kNotCode) << std::hex << c;
}

TEST(CodeTest, CrcTableAndLineCrc) {
  EXPECT_EQ(crctab[0x01], 0x1021);
  EXPECT_EQ(crctab[0x80], 0x9188);
  EXPECT_EQ(crctab[0xFF], 0x1EF0);
  EXPECT_EQ(line_crc("abc", 3), 0x1EE4);
  EXPECT_EQ(line_crc("123456789", 9), 0xBEEF);
  // The 2 is the index of the last character, where reading starts, not a length.
  EXPECT_EQ(line_crc_reverse("cba", 2), 0x1EE4);
}

TEST(CodeTest, LineCrcIsXmodemWithoutTheAppendedZeros) {
  // XMODEM CRC of "123456789" is 0x31C3: the line CRC with two zero bytes appended.
  EXPECT_EQ(line_crc("123456789\0\0", 11), 0x31C3);
}

TEST(CodeTest, LineNumberAndChecksumShareThreeDigits) {
  char line[81];
  std::memset(line, '!', sizeof line);
  // The largest pair: 511 * 16384 + 16383 = 8388607, below 216^3 = 10077696, so three digits hold
  // it.
  put_base216(line + 64, 511u << 14 | 0x3FFF, 3);
  EXPECT_EQ(get_base216(line + 64, 3), 8388607u);
  std::uint16_t crc;
  int number;
  crc_n_lnum(crc, number, line);
  EXPECT_EQ(number, 511);
  EXPECT_EQ(crc, 16383);
}

TEST(CodeTest, SecondChecksumRoundTrip) {
  char line[81];
  for (int i = 0; i < 67; ++i) line[i] = static_cast<char>(code[(i * 7) % kCodeSize]);
  add_crc2(line);
  EXPECT_EQ(line[69], '\0');
  std::uint16_t stored;
  crc2(stored, line);
  // Two digits reach only 46655, so the checksum is cut to 15 bits, at most 32767.
  EXPECT_EQ(stored, line_crc_reverse(line, 66) & 0x7FFF);
  // Picks a code character other than the present one, so the line really changes.
  line[10] = static_cast<char>(code[0] == static_cast<unsigned char>(line[10]) ? code[1] : code[0]);
  EXPECT_NE(stored, line_crc_reverse(line, 66) & 0x7FFF);
}

TEST(CodeTest, CheckCharacterAfterTheMarker) {
  std::string text(62, 'x');
  text += "\xB0\xB1\xB2\xDB";
  char line[81];
  std::strcpy(line, text.c_str());
  int value = mcrc(line, 1);
  // The check covers 62 + 4 = 66 characters, marker included, and its own character follows at
  // index 66.
  EXPECT_EQ(value, line_crc(line, 66) % kCodeSize);
  EXPECT_EQ(static_cast<unsigned char>(line[66]), code[value]);
  EXPECT_EQ(mcrc(line, 0), 1);
  line[3] = 'y';
  EXPECT_EQ(mcrc(line, 0), 0);
}

TEST(CodeTest, CheckCharacterWithoutMarkerOrBeyondTheText) {
  char plain[81] = "no marker in here";
  EXPECT_EQ(mcrc(plain, 1), 0);
  EXPECT_STREQ(plain, "no marker in here");
  // A received line cut right after the marker: nothing to check against.
  char cut[81] = "abc\xB0\xB1";
  EXPECT_EQ(mcrc(cut, 0), 0);
  EXPECT_EQ(mcrc(cut, 1), 0);
  EXPECT_STREQ(cut, "abc\xB0\xB1");
}

TEST(CodeTest, GetHex) {
  // Reading ends at the first character such as [, x or z, but not at a blank; of 12345 only the
  // low 16 bits, 0x2345, remain.
  const struct {
    const char* text;
    unsigned value;
  } cases[] = {{"00A", 10}, {"FFF", 4095}, {"000", 0},   {"[1F]", 0},
               {"0x1F", 0}, {"1fz", 31}, {"12345", 0x2345}, {"0 7", 7}};
  for (const auto& c : cases) EXPECT_EQ(get_hex(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace engine
