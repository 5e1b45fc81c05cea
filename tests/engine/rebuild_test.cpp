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
  struct FaultRange {
    Fault fault;
    int last;  // highest position at which the fault is repairable
  };
  const FaultRange faults[] = {{Fault::kChanged, 66}, {Fault::kLost, 66}, {Fault::kDoubled, 67}};
  for (const Kind& kind : kinds) {
    const std::string good = kind.make();
    for (const FaultRange& f : faults) {
      for (int pos = 0; pos <= f.last; ++pos) {
        std::string line = fixtures::damaged(good, f.fault, pos);
        ASSERT_EQ(run_rebuild(line, kind.flag), 1)
            << kind.name << " fault " << static_cast<int>(f.fault) << " at " << pos;
        EXPECT_EQ(line, good) << kind.name << " fault " << static_cast<int>(f.fault) << " at " << pos;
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

TEST_F(RebuildTest, OfTwoPassingRepairsTheHigherPositionWins) {
  // Found by search: this header with position 0 changed to 0x81 passes both
  // checks again when position 0 is restored, and also when position 2 is
  // changed instead. The search reaches position 2 first.
  char header[engine::kLineBuffer];
  engine::format_header_line(header, 1, 3, "T0.BIN", 620, 4, 4);
  const std::string good = std::string(header) + "\n";
  std::string line = good;
  line[0] = '\x81';
  ASSERT_EQ(run_rebuild(line, engine::kRebuildHeader), 1);
  EXPECT_EQ(line[0], '\x81');
  EXPECT_NE(line[2], good[2]);
  EXPECT_EQ(line.substr(3), good.substr(3));
}

}  // namespace
