/*
 * Checks that a received line counts as a data line or a frame line only when it is whole, and
 * that a bound on the line number narrows what a repair may yield. A helper puts both questions to
 * the same trimmed buffer, so a line taken for the wrong kind fails as surely as one wrongly
 * refused. The repair test uses one buffer for two calls, so the refused first call has to leave
 * it as it was.
 */
#include "engine/line_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "part_fixtures.h"
#include "support.h"

namespace {

struct Judged {
  bool data, frame;
};

// The line as the line reader gives it, trimmed, then judged both ways.
Judged judge(const std::string& text) {
  // The zero fill supplies the terminating null, since memcpy copies only the characters; text has
  // to be shorter than the buffer.
  char line[engine::kLineBuffer + 1] = {};
  std::memcpy(line, text.data(), text.size());
  engine::trim_received_line(line);
  int number;
  return {engine::data_line_holds(line, number), engine::frame_line_holds(line)};
}

using LineCheckTest = engine_test::EngineTest;

TEST_F(LineCheckTest, ALineIsTakenOnlyWhole_WithEveryCheckItCarries) {
  const std::string data = fixtures::data_line(3, 17);  // 69 characters and "\n"
  const std::string stop = fixtures::stop_line();
  // Changes its own copy, so data and stop stay intact for the later rows. The checksum rows pick
  // '#' where '!' already stands, which makes the change a real one whatever the checksum is.
  auto with = [](std::string line, int at, char c) {
    line[at] = c;
    return line;
  };
  const struct {
    const char* what;
    std::string line;
    Judged expected;
  } cases[] = {
      {"data line", data, {true, false}},
      {"without its line end", data.substr(0, 69), {true, false}},
      {"with trailing blanks, tabs and CR", data.substr(0, 69) + " \t \r\n", {true, false}},
      {"bit 8 flipped at 62: only the second checksum sees it", with(data, 62, data[62] ^ '\x80'), {false, false}},
      {"bit 7 flipped at 62", with(data, 62, data[62] ^ 0x40), {false, false}},
      {"second checksum changed", with(data, 67, data[67] == '!' ? '#' : '!'), {false, false}},
      {"a character too many at its end", data.substr(0, 69) + "x\n", {false, false}},
      {"a character too few", data.substr(1), {false, false}},
      {"stop line", stop, {false, true}},
      {"stop line, second checksum changed", with(stop, 68, stop[68] == '!' ? '#' : '!'), {false, false}},
      {"stop line with a character too many", stop.substr(0, 69) + "!\n", {false, false}},
  };
  for (const auto& c : cases) {
    const Judged got = judge(c.line);
    EXPECT_EQ(got.data, c.expected.data) << c.what;
    EXPECT_EQ(got.frame, c.expected.frame) << c.what;
  }
}

// The bound tells apart repairs that the checks cannot: what cannot stand
// in the part is not a candidate.
TEST_F(LineCheckTest, APlaceDecidesOnlyAmongRepairsThatCanStandThere) {
  const std::string good = fixtures::data_line(5, 300);
  char line[engine::kLineBuffer + 1] = {};
  std::strcpy(line, fixtures::damaged(good, fixtures::Fault::kChanged, 20).c_str());
  char copy[sizeof line];
  std::memcpy(copy, line, sizeof line);
  // The line carries number 300, just above this bound, so its repair is refused; numbered(300)
  // below admits it.
  EXPECT_EQ(engine::rebuild_line(copy, engine::kRebuildData, engine::numbered_up_to(299)), engine::repair_result::none);
  EXPECT_STREQ(copy, line);
  EXPECT_EQ(engine::rebuild_line(copy, engine::kRebuildData, engine::numbered(300)), engine::repair_result::one);
  EXPECT_EQ(copy, good);
}

}  // namespace
