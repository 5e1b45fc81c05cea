/*
 * Pins the layout of data, header and stop lines and the names of part files. A line has 69
 * characters, of which the last three hold its checksum; a data line packs 62 bytes into its first
 * 64. Lines are written by the format functions and read back by their counterparts, and some are
 * also compared with fixed literals, because a round trip alone would still pass if writer and
 * reader changed together.
 */
#include "engine/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "engine/code.h"

namespace engine {
namespace {

// Each group of four characters holds a 31-bit value in base 216, lowest digit first: 199 + 5*216
// + 20*216^2 + 213*216^3 = 2147483647, which is 2^31 - 1.
TEST(FormatTest, AllOnesValueIsWrittenAs199_5_20_213) {
  unsigned char bytes[kLineBytes];
  std::memset(bytes, 0xFF, sizeof bytes);
  char line[kLineBuffer];
  encode_data_line(line, bytes, 0);
  for (int group = 0; group < 16; ++group) {
    const unsigned char* g = reinterpret_cast<unsigned char*>(line) + 4 * group;
    EXPECT_EQ(decode[g[0]], 199);
    EXPECT_EQ(decode[g[1]], 5);
    EXPECT_EQ(decode[g[2]], 20);
    EXPECT_EQ(decode[g[3]], 213);
  }
}

// Each half of 31 bytes is one big-endian number of 248 bits, cut into eight values of 31 bits
// from the top down. So the first byte's top bit lands in value 0 and the last byte's lowest bit
// in value 15.
TEST(FormatTest, FirstByteIsTheTopOfTheFirstValue) {
  unsigned char bytes[kLineBytes] = {};
  bytes[0] = 0x80;              // bit 247 of the first half: bit 30 of value 0
  bytes[kHalfBytes + 30] = 1;   // bit 0 of the second half: bit 0 of value 15
  char line[kLineBuffer];
  encode_data_line(line, bytes, 0);
  EXPECT_EQ(get_base216(line, 4), 1u << 30);
  EXPECT_EQ(get_base216(line + 60, 4), 1u);
  // The values between must stay zero; a wrong shift would spill a bit into a neighbour.
  for (int group = 1; group < 15; ++group) EXPECT_EQ(get_base216(line + 4 * group, 4), 0u);
}

TEST(FormatTest, DataLineOfAKnownPattern) {
  // Bytes 0 to 61 as line 5, worked out apart from this code (big-number
  // arithmetic and a bitwise CRC).
  unsigned char bytes[kLineBytes];
  for (int i = 0; i < kLineBytes; ++i) bytes[i] = static_cast<unsigned char>(i);
  char line[kLineBuffer];
  encode_data_line(line, bytes, 5);
  // The literal is broken after an escape such as \xED when a hex digit follows, since the escape
  // would otherwise take that digit in.
  EXPECT_STREQ(line,
               "\xE6\xBD!!crQ\x8F\x9EM\x8D\xC6!nEs\x9D\xD6\xA8\xED" "2\xF8+\xA4\xB9%\xE6n\xEB\x96>O\xC6\x5C"
               "\xE9;[@\xAC" "0\x9A" "4\xBB\x97\x8D" "a\xCA[c\xD0\xE9\xE1\xF1\x86L\x9E" "4^\x94\xD9\xAA\xB2"
               "\xF0\x83\x8A" "1#\x94`");
}

TEST(FormatTest, DataLinesRoundTripWithTheirChecks) {
  std::mt19937 random(7);
  for (int number : {0, 1, 137, 511}) {
    unsigned char bytes[kLineBytes], back[kLineBytes];
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
    char line[kLineBuffer];
    encode_data_line(line, bytes, number);
    ASSERT_EQ(std::strlen(line), static_cast<std::size_t>(kLineChars));
    for (int i = 0; i < kLineChars; ++i) EXPECT_NE(decode[static_cast<unsigned char>(line[i])], kNotCode);
    decode_data_line(line, back);
    EXPECT_EQ(std::memcmp(bytes, back, kLineBytes), 0);
    int read_number = -1;
    EXPECT_TRUE(data_line_ok(line, read_number));
    EXPECT_EQ(read_number, number);
    std::uint16_t stored;
    crc2(stored, line);
    // The checksum covers the first 66 characters, the 64 of data and the two after them, and only
    // its low 15 bits are kept.
    EXPECT_EQ(stored, line_crc_reverse(line, 66) & 0x7FFF);
    // Picks whichever of two code characters isn't there already, so the line is sure to change
    // and stays within the alphabet.
    line[20] = line[20] == '!' ? '"' : '!';
    EXPECT_FALSE(data_line_ok(line, read_number));
  }
}

TEST(FormatTest, HeaderLineLayout) {
  char line[kLineBuffer];
  format_header_line(line, 1, 1, "NAME.EXT", 62, 1, 1);
  EXPECT_EQ(std::string(line, 66),
            std::string(" go_qv. 001 of 001 NAME.EXT     0000062 0040 001 (QORVA v2.0) ") +
                "\xB0\xB1\xB2\xDB");
  EXPECT_EQ(std::string(line + 66), "\x9C\xAA\xA7");  // worked out apart from this code
  // A result of 1 means the checksum characters agree with the rest of the line.
  EXPECT_EQ(mcrc(line, 0), 1);

  // A 12-character name and a seven-digit length fill their columns, so this shows that the marker
  // still stands at kMarkerPos.
  format_header_line(line, 10, 11, "ABCDEFGH.XYZ", 8094720, 512, 512);
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(kLineChars));
  EXPECT_EQ(std::string(line + kMarkerPos, 3), kMarker);
  EXPECT_TRUE(is_header_line(line));

  header_fields fields;
  EXPECT_EQ(read_header(line, fields), 10);
  EXPECT_EQ(fields.part, 10);
  EXPECT_EQ(fields.parts, 11);
  EXPECT_STREQ(fields.filename, "ABCDEFGH.XYZ");
  EXPECT_EQ(fields.length, 8094720);
  EXPECT_EQ(fields.splitsize, 512);
  EXPECT_EQ(std::string(fields.marker, 3), kMarker);
  // The marker field takes in the rest of the line, four marker characters and three of checksum,
  // which is why only its first three are compared with kMarker.
  EXPECT_EQ(std::strlen(fields.marker), static_cast<std::size_t>(kLineChars - kMarkerPos));
}

TEST(FormatTest, ShortHeaderReadsFewerFields) {
  header_fields fields;
  // The result counts the fields read. This text stops after the name, so the length and what
  // follows can't be taken from it.
  EXPECT_EQ(read_header(" go_qv. 001 of 002 NAME", fields), 4);
  EXPECT_EQ(read_header(" go_qv", fields), 0);
}

// What a repair may give: a header as the format writes it, never one of
// no lines per part, which no set has.
TEST(FormatTest, CanonicalHeaders) {
  char line[kLineBuffer];
  format_header_line(line, 2, 3, "NAME.EXT", 10000, 60, 60);
  EXPECT_TRUE(is_canonical_header(line));
  // Differs from the accepted line in the last argument alone.
  format_header_line(line, 2, 3, "NAME.EXT", 10000, 60, 0);
  EXPECT_FALSE(is_canonical_header(line));
}

TEST(FormatTest, StopLineLayout) {
  char line[kLineBuffer];
  format_stop_line(line, "NAME.P01", 11, 0x5A2B3C4D);
  // The part number is in hex, 11 as 0B, and spaces fill the line up to the marker.
  std::string text = " stop_qv. (NAME.P01/0B) [5A2B3C4D]";
  EXPECT_EQ(std::string(line, kMarkerPos), text + std::string(kMarkerPos - text.size(), ' '));
  EXPECT_EQ(std::string(line + kMarkerPos, 4), "\xB0\xB1\xB2\xDB");
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(kLineChars));
  EXPECT_EQ(mcrc(line, 0), 1);
  EXPECT_TRUE(is_stop_line(line));
  std::uint32_t timestamp = 0;
  EXPECT_TRUE(read_stop_timestamp(line, timestamp));
  EXPECT_EQ(timestamp, 0x5A2B3C4Du);

  // For a set of one part the slash and part number are left out.
  format_stop_line(line, "NAME.QVL", 1, 0x5A2B3C4D);
  EXPECT_EQ(std::string(line + 66), "d%\xB8");  // worked out apart from this code

  // A small timestamp isn't padded to eight digits, so the reader can't count on a fixed width.
  format_stop_line(line, "NAME.QVL", 1, 0x21);
  EXPECT_EQ(std::string(line, 22), " stop_qv. (NAME.QVL) [");
  EXPECT_EQ(std::string(line + 22, 3), "21]");
  EXPECT_FALSE(read_stop_timestamp(" stop_qv. (NAME.QVL)", timestamp));
}

TEST(FormatTest, FileNames) {
  EXPECT_EQ(part_file_name("name", 1, 1), "name.qvl");
  EXPECT_EQ(part_file_name("name", 1, 3), "name.p01");
  EXPECT_EQ(part_file_name("name", 10, 11), "name.p0a");
  // 255 is the highest number that two hex digits can hold.
  EXPECT_EQ(part_file_name("name", 255, 255), "name.pff");
  EXPECT_EQ(header_name("name", "ext"), "NAME.EXT");
  EXPECT_EQ(header_name("name", ""), "NAME");
  EXPECT_EQ(part_base_name("My Read+Me"), "myreadme");
  // Spaces are dropped before the cut to eight characters; cutting first would leave only
  // "averyl".
  EXPECT_EQ(part_base_name("A very long name"), "averylon");
  EXPECT_EQ(part_extension(".Txt"), "txt");
  EXPECT_EQ(part_extension(".jpeg"), "jpe");
  EXPECT_EQ(part_base_name("+++"), "");
}

// The directory keeps its final separator, which may be a slash, a backslash or a drive's colon,
// so the three pieces joined give the path again. The extension starts at the last dot of the file
// name; a dot in a directory, as in "dir.d/plain", doesn't count.
TEST(FormatTest, SplitPath) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {{"/home/op/file.tar.gz", "/home/op/", "file.tar", ".gz"},
               {"C:\\QV\\NAME.P01", "C:\\QV\\", "NAME", ".P01"},
               {"noext", "", "noext", ""},
               {"dir.d/plain", "dir.d/", "plain", ""},
               {"C:x.y", "C:", "x", ".y"}};
  for (const auto& c : cases) {
    path_parts parts = split_path(c.path);
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

}  // namespace
}  // namespace engine
