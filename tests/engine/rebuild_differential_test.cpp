// The solving rebuild() against the one-by-one rebuild_search(): same result
// and same repaired line on damaged lines of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "random_lines.h"

namespace {

using random_lines::Outcome;
using random_lines::run;

TEST(RebuildDifferential, AgreesWithTheSearchOnOneToThreeRandomFaults) {
  int repaired = 0;
  for (std::uint32_t n = 0; n < 600; ++n) {
    const random_lines::Case c = random_lines::damaged_line(n);
    const Outcome searched = run(engine::rebuild_search, c.damaged, c.flag);
    ASSERT_EQ(run(engine::rebuild, c.damaged, c.flag), searched)
        << "case " << n << ": " << c.damaged;
    repaired += searched.result;
  }
  EXPECT_GT(repaired, 150);  // most single faults, a few of the others
}

TEST(RebuildDifferential, AgreesOnIntactAndOddLengthLines) {
  std::mt19937 rng(3);
  const std::string data = random_lines::data_line(rng);
  const std::string header = random_lines::header_line(rng);
  const std::string cases[] = {data,
                               header,
                               data.substr(0, 67) + "\n",
                               data + "x",
                               std::string(69, '!') + "\n",
                               header.substr(0, 69)};
  for (const std::string& line : cases)
    for (int flag : {engine::kRebuildData, engine::kRebuildHeader})
      EXPECT_EQ(run(engine::rebuild, line, flag), run(engine::rebuild_search, line, flag)) << line;
}

// Characters c and c ^ 0x80 at position 1 give the same 15-bit second
// checksum, the only such pair in a line: their full CRCs differ in the bit
// the mask drops. With the marker at 59 both can also pass the check
// character; then neither is taken, whichever of the two the solver finds
// first (the one whose full CRC has that bit clear, or the one with it set).
TEST(RebuildDifferential, TwoPassingCharactersAtOnePositionLeaveTheLineInBothOrientations) {
  std::mt19937 rng(5);
  for (const bool earlier_has_dropped_bit : {false, true}) {
    std::string sent;
    for (int tries = 0; tries < 20000 && sent.empty(); ++tries) {
      char line[81] = " g";
      for (int i = 2; i < 59; ++i) line[i] = static_cast<char>(engine::code[rng() % 216]);
      std::strcpy(line + 59, "\xB0\xB1\xB2\xDB?abc");
      engine::mcrc(line, 1);
      engine::add_crc2(line);
      char twin[81];
      std::strcpy(twin, line);
      twin[1] = static_cast<char>(twin[1] ^ 0x80);
      if (!engine::mcrc(twin, 0)) continue;
      const auto digit = [](const char* l) { return engine::decode[static_cast<unsigned char>(l[1])]; };
      const char* earlier = digit(line) < digit(twin) ? line : twin;
      const bool dropped_bit = (engine::line_crc_reverse(earlier, 66) & 0x8000) != 0;
      if (dropped_bit == earlier_has_dropped_bit) sent = std::string(earlier) + "\n";
    }
    ASSERT_FALSE(sent.empty()) << earlier_has_dropped_bit;
    std::string damaged = sent;
    damaged[1] = '#';
    const Outcome searched = run(engine::rebuild_search, damaged, engine::kRebuildHeader);
    EXPECT_EQ(searched, (Outcome{0, damaged})) << earlier_has_dropped_bit;
    EXPECT_EQ(run(engine::rebuild, damaged, engine::kRebuildHeader), searched) << earlier_has_dropped_bit;
  }
}

}  // namespace
