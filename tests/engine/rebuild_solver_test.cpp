/*
 * Holds engine::rebuild_solve against a slow search that tries each repair in turn; both must give
 * the same result and the same line. Intact lines are built from the reference CRC and code
 * tables, damaged at random, then handed to search_rebuild and, through solve, to the solver. A
 * built line has 67 characters including its own inner check, two second-checksum characters at 67
 * and 68, and the line end, 70 in all. More than one repair can pass both checks, so the order in
 * which the search tries candidates is part of what the solver must match.
 */
#include "engine/rebuild_solver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "reference_line_code.h"

namespace {

const reference::CodeTables& tables() {
  static const reference::CodeTables t;
  return t;
}

// The pointers stay valid after the return because tables() keeps one static object.
engine::CodeTables view() { return {tables().code.data(), tables().decode.data()}; }

// Runs from character 66 down to 0, so the second checksum at 67 and 68 is left out. The line must
// have at least 67 characters.
std::uint16_t reverse_crc(const std::string& line) {
  return reference::line_crc(std::string(line.rend() - 67, line.rend()));
}

// The 15-bit mask keeps both digits inside the 216-entry table: 0x7FFF is 151 + 216 * 151, while
// 0xFFFF / 216 would be 303. The low digit goes first.
void add_second_checksum(std::string& line) {
  const unsigned crc = reverse_crc(line) & 0x7FFF;
  line += static_cast<char>(tables().code[crc % 216]);
  line += static_cast<char>(tables().code[crc / 216]);
  line += '\n';
}

unsigned digit(char c) { return tables().decode[static_cast<unsigned char>(c)]; }

// A character outside the code decodes to 255, which no remainder of 216 can equal, so it fails
// here.
bool check_character_holds(const std::string& line) {
  const auto at = line.find("\xB0\xB1");
  if (at == std::string::npos || at + 4 >= line.size()) return false;
  return digit(line[at + 4]) == reference::line_crc(line.substr(0, at + 4)) % 216;
}

bool line_sum_holds(const std::string& line) {
  const unsigned v = digit(line[64]) + 216 * digit(line[65]) + 46656 * digit(line[66]);
  return (v & 0x3FFF) == (reference::line_crc(line.substr(0, 64)) & 0x3FFF);
}

std::string data_line(std::mt19937& rng) {
  std::string line;
  for (int i = 0; i < 64; ++i) line += static_cast<char>(tables().code[rng() % 216]);
  // Nine random bits lie above the 14 that line_sum_holds compares. The largest value, 8388607, is
  // below 216 cubed (10077696), so three digits hold it.
  unsigned v = (rng() % 512) << 14 | (reference::line_crc(line) & 0x3FFF);
  for (int i = 0; i < 3; ++i, v /= 216) line += static_cast<char>(tables().code[v % 216]);
  add_second_checksum(line);
  return line;
}

// Both texts fill 62 characters, which puts the marker at 62 to 65 and the check character at 66,
// as the second checksum needs.
std::string frame_line(std::mt19937& rng) {
  char text[80];
  if (rng() % 2)
    std::snprintf(text, sizeof text, " go_qv. %03u of %03u %-12s %07u %04X %03X (QORVA v2.0) ",
                  1 + static_cast<unsigned>(rng() % 255), 1 + static_cast<unsigned>(rng() % 255),
                  "NAME.EXT", static_cast<unsigned>(rng() % 8094720), 64 * (1 + static_cast<unsigned>(rng() % 512)),
                  1 + static_cast<unsigned>(rng() % 512));
  else
    std::snprintf(text, sizeof text, "%-62s", " stop_qv. (NAME.P01/0B) [5A3C61F2]");
  std::string line = std::string(text) + "\xB0\xB1\xB2\xDB";
  line += static_cast<char>(tables().code[reference::line_crc(line) % 216]);
  add_second_checksum(line);
  return line;
}

// The search as first written: every position, every character, one by one.
int search_rebuild(std::string& line, int flag) {
  // A copy, so that putting the blank in place of the last code character for frame lines leaves
  // the shared table alone.
  auto code = tables().code;
  if (flag) code[215] = ' ';
  const std::size_t length = line.size();
  if (length < 69 || length > 71) return 0;
  // The length tells the fault: 70 means a changed character, 69 a lost one to insert, 71 an extra
  // one to erase.
  auto candidate = [&](int j, unsigned char c) {
    std::string out = line;
    if (length == 70) out[j] = static_cast<char>(c);
    if (length == 69) out.insert(out.begin() + j, static_cast<char>(c));
    if (length == 71) out.erase(out.begin() + j);
    return out;
  };
  const int top = length == 71 ? 67 : 66;
  // A repair at or below top brings the second checksum to 67 and 68, so one sample candidate
  // gives the expected value for them all.
  const std::string first = candidate(top, code[0]);
  const unsigned expected = digit(first[67]) + 216 * digit(first[68]);
  // The first passing candidate wins: highest position first, then code-table order. Changing
  // either loop changes which of two valid repairs is expected.
  for (int j = top; j >= 0; --j)
    for (int k = 0; k < (length == 71 ? 1 : 216); ++k) {
      const std::string out = candidate(j, code[k]);
      if ((reverse_crc(out) & 0x7FFF) != expected) continue;
      if (flag ? check_character_holds(out) : line_sum_holds(out)) {
        line = out;
        return 1;
      }
    }
  return 0;
}

std::string damage(std::string line, std::mt19937& rng, int faults) {
  for (int f = 0; f < faults; ++f) {
    // Leaves out the last character, so the closing line end survives every fault.
    const std::size_t at = rng() % (line.size() - 1);
    switch (rng() % 3) {
      case 0: line[at] = static_cast<char>(rng() % 2 ? tables().code[rng() % 216] : 1 + rng() % 255); break;
      case 1: line.erase(at, 1); break;
      case 2: line.insert(at, 1, line[at]); break;
    }
    // A drawn byte 10 would end the line early, so it becomes 'x'. Erasing the character before
    // the line end moves the real one to at; the second condition spares it.
    if (line[at] == '\n' && at + 1 < line.size()) line[at] = 'x';
  }
  return line;
}

struct Outcome {
  int result;
  std::string line;
};

Outcome solve(const std::string& damaged, int flag) {
  char buffer[96] = {};
  std::memcpy(buffer, damaged.c_str(), damaged.size() + 1);
  const int result = engine::rebuild_solve(buffer, flag, view());
  return {result, buffer};
}

TEST(RebuildSolver, AgreesWithTheSearchOnRandomFaults) {
  std::mt19937 rng(2026);
  int repaired = 0;
  for (int round = 0; round < 600; ++round) {
    // Every third round takes a frame line with one fault; the other rounds take data lines with
    // two or three.
    const int flag = round % 3 == 0 ? 1 + static_cast<int>(rng() % 2) : 0;
    const std::string intact = flag ? frame_line(rng) : data_line(rng);
    const std::string damaged = damage(intact, rng, 1 + round % 3);
    std::string searched = damaged;
    const int expected = search_rebuild(searched, flag);
    const Outcome got = solve(damaged, flag);
    ASSERT_EQ(got.result, expected) << "round " << round << ": " << damaged;
    ASSERT_EQ(got.line, searched) << "round " << round;
    repaired += expected;
  }
  EXPECT_GT(repaired, 100);  // the single faults of the set
}

}  // namespace

namespace {

// Characters c and c ^ 0x80 at position 1 give the same 15-bit second
// checksum, the only such pair of a line. With the marker at 59 both can pass
// the check character too; then code-table order decides.
TEST(RebuildSolver, CodeTableOrderBreaksATieAtOnePosition) {
  std::mt19937 rng(5);
  std::string intact;
  for (int tries = 0; tries < 10000 && intact.empty(); ++tries) {
    std::string line = " g";
    while (line.size() < 59) line += static_cast<char>(tables().code[rng() % 216]);
    line += "\xB0\xB1\xB2\xDB";
    line += static_cast<char>(tables().code[reference::line_crc(line) % 216]);
    line += "abc";
    add_second_checksum(line);
    std::string twin = line;
    // 'g' (0x67) turns into 0xE7. Their digits are 69 and 194, so the search meets 'g' first and
    // must restore intact, not twin.
    twin[1] = static_cast<char>(twin[1] ^ 0x80);
    if (check_character_holds(twin)) intact = line;
  }
  ASSERT_FALSE(intact.empty());
  std::string damaged = intact;
  damaged[1] = '#';
  std::string searched = damaged;
  ASSERT_EQ(search_rebuild(searched, 1), 1);
  EXPECT_EQ(searched, intact);
  const Outcome got = solve(damaged, 1);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.line, intact);
}

}  // namespace
