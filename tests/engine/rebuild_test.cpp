#include "engine/rebuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/code.h"
#include "part_fixtures.h"
#include "support.h"

namespace {

using engine::rebuild;

using fixtures::Fault;

// Returns the result of rebuild and leaves the line as rebuild left it.
int run_rebuild(std::string& line, int flag) {
  char buf[81] = {};
  std::memcpy(buf, line.data(), line.size());
  const int result = rebuild(buf, flag);
  line = buf;
  return result;
}

struct Kind {
  const char* name;
  std::string (*make)();
  int flag;
};

using RebuildTest = engine_test::EngineTest;

TEST_F(RebuildTest, RepairsOneFaultAtEveryPositionOfEveryKindOfLine) {
  const Kind kinds[] = {
      {"data", [] { return fixtures::data_line(7, 42); }, engine::kRebuildData},
      {"header", fixtures::header_line, engine::kRebuildHeader},
      {"stop", fixtures::stop_line, engine::kRebuildStop},
  };
  // Up to the last character: a fault in the second checksum is mended by
  // summing it again.
  const Fault faults[] = {Fault::kChanged, Fault::kLost, Fault::kDoubled};
  for (const Kind& kind : kinds) {
    const std::string good = kind.make();
    for (const Fault fault : faults) {
      for (int pos = 0; pos < engine::kLineChars; ++pos) {
        std::string line = fixtures::damaged(good, fault, pos);
        ASSERT_EQ(run_rebuild(line, kind.flag), 1) << kind.name << " fault " << static_cast<int>(fault) << " at " << pos;
        EXPECT_EQ(line, good) << kind.name << " fault " << static_cast<int>(fault) << " at " << pos;
      }
    }
  }
}

TEST_F(RebuildTest, LeavesUnrepairableLinesUnchanged) {
  const std::string good = fixtures::data_line(11, 3);
  std::string two_faults = fixtures::damaged(fixtures::damaged(good, Fault::kChanged, 10), Fault::kChanged, 40);
  std::string in_second_checksum = fixtures::damaged(good, Fault::kChanged, 67);
  in_second_checksum = fixtures::damaged(in_second_checksum, Fault::kChanged, 10);  // and one in the data
  const std::string cases[] = {
      two_faults,
      in_second_checksum,
      good.substr(0, 67) + "\n",            // length 68: not searched
      good.substr(0, 69) + "xx\n",          // length 72
      std::string(69, '!') + "\n",          // no valid repair
  };
  for (const std::string& c : cases) {
    std::string line = c;
    EXPECT_EQ(run_rebuild(line, engine::kRebuildData), 0) << c;
    EXPECT_EQ(line, c);
  }
}

TEST_F(RebuildTest, BlankIsACandidateOnlyForHeaderAndStopLines) {
  const std::string good = fixtures::header_line();
  const std::string damaged = fixtures::damaged(good, Fault::kChanged, 7);  // the blank after " go_qv."
  std::string line = damaged;
  EXPECT_EQ(run_rebuild(line, engine::kRebuildHeader), 1);
  EXPECT_EQ(line, good);
  line = damaged;
  EXPECT_EQ(run_rebuild(line, engine::kRebuildData), 0);
  EXPECT_EQ(engine::code[215], 0xFC) << "the shared code table is untouched";
}

TEST_F(RebuildTest, TwoPassingRepairsLeaveTheLineUndecided) {
  // Found by search: this header with position 0 changed to 0x81 passes both
  // checks again when position 0 is restored, and also when position 2 is
  // changed instead. Neither can be told to be the line that was sent.
  char header[engine::kLineBuffer];
  engine::format_header_line(header, 1, 3, "T0.BIN", 620, 4, 4);
  std::string line = std::string(header) + "\n";
  line[0] = '\x81';
  const std::string damaged = line;
  char buffer[81] = {};
  std::memcpy(buffer, line.data(), line.size());
  EXPECT_EQ(engine::rebuild_line(buffer, engine::kRebuildHeader), engine::repair_result::several);
  EXPECT_EQ(run_rebuild(line, engine::kRebuildHeader), 0);
  EXPECT_EQ(line, damaged);
  // Where only one of them can stand, it is taken.
  const auto keeps_the_blank = [](const char* candidate) { return candidate[0] == ' '; };
  EXPECT_EQ(engine::rebuild_line(buffer, engine::kRebuildHeader, keeps_the_blank), engine::repair_result::one);
  EXPECT_EQ(std::string(buffer), std::string(header) + "\n");
}

}  // namespace
