#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/command.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/run_state.h"
#include "support.h"

namespace engine {
namespace {

using engine_test::EngineTest;

class CommandTest : public EngineTest {
 protected:
  // Fills rows 1 onward and calls the command processor: its code, the
  // whole result in `last`.
  int run(const std::vector<const char*>& rows) {
    fill(rows);
    last = pippo();
    return last.code;
  }

  // What the command processor reads of these rows.
  static Command parse(const std::vector<const char*>& rows) {
    fill(rows);
    const char* vector[kArgRows];
    for (int r = 0; r < kArgRows; ++r) vector[r] = argvv[r];
    return read_arguments(argcc, vector);
  }

  static void fill(const std::vector<const char*>& rows) {
    argcc = 1;
    for (const char* row : rows) std::snprintf(argvv[argcc++], kArgWidth, "%s", row);
  }

  // Reads the first header line only; a file without one gives the fields as they were
  // constructed.
  header_fields first_header(const std::string& name) {
    header_fields fields;
    for (const std::string& line : read_lines(name))
      if (is_header_line(line.c_str())) {
        read_header(line.c_str(), fields);
        break;
      }
    return fields;
  }
};

TEST_F(CommandTest, BlockSizeOptions) {
  const struct {
    std::initializer_list<const char*> options;
    std::size_t length;
    int parts;
    int lines_per_part;
  } cases[] = {
      {{}, 20000, 3, 138},
      {{"-S", "10"}, 2000, 4, 10},
      {{"-S"}, 40000, 2, 512},
      {{"-S", "0"}, 40000, 2, 512},
      {{"-SP", "4"}, 10000, 4, 41},
      {{"-SP", "0"}, 100000, 4, 512},
      {{"-SP"}, 1000, 1, 17},
      {{"-sb", "5850"}, 10000, 3, 80},
      {{"-SB", "36000"}, 40000, 2, 505},
      {{"-SB", "212"}, 40000, 2, 512},  // 0: the whole file, still at most 512 lines
      {{"-SB"}, 20000, 3, 138},
      {{"-S", " +5x"}, 1000, 4, 5},      // leading blanks, a sign, digits up to the x
      {{"-TB", "-S"}, 20000, 3, 138},    // "-S" is the template's name here
      {{"-S", "10", "-SP", "2"}, 2000, 2, 17},  // the last block-size option counts
  };
  for (const auto& c : cases) {
    write_file("in.dat", std::string(c.length, 'q'));
    std::vector<const char*> rows{"in.dat", "-Y"};
    rows.insert(rows.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(run(rows), c.parts) << c.length;
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.parti, c.parts);
    EXPECT_EQ(first_header(part_file_name("in", 1, c.parts)).splitsize, c.lines_per_part);
  }
}

// The vector the console once wrote for its part count, an empty last row
// (a second name) and a lower-case option among them.
TEST_F(CommandTest, PartCountVectorOfTheConsole) {
  write_file("prog.zip", std::string(10000, 'z'));
  const Command command = parse({"prog.zip", "-Y", "-SB", "5850", "-r", "1", ""});
  EXPECT_EQ(command.file, "prog.zip");
  EXPECT_EQ(command.searchbin, "");
  EXPECT_TRUE(command.writing.noquery);
  EXPECT_EQ(command.blocksize, 80 * kLineBytes);
  EXPECT_EQ(command._part, 1);
  EXPECT_EQ(run({"prog.zip", "-Y", "-SB", "5850", "-r", "1", ""}), 3);
  EXPECT_EQ(last.parti, 3);
  EXPECT_EQ(first_header("prog.p01").splitsize, 80);
  EXPECT_FALSE(exists("prog.p02"));
}

TEST_F(CommandTest, ValueRowsAreTestedAgainstLaterOptions) {
  write_file("f.bin", "abc");
  EXPECT_TRUE(parse({"f.bin", "-T", "-Y"}).writing.noquery);
  EXPECT_EQ(run({"f.bin", "-T", "-Y"}), 1);
  EXPECT_EQ(read_lines("f.qvl").back(), "-Y");
}

// The end text holds for one call; -Y for the rest of the run: the second
// call overwrites without asking, and ends its file without the end text.
TEST_F(CommandTest, EndTextHoldsForOneCallAndNoqueryForTheRun) {
  write_file("f.bin", "abc");
  run({"f.bin", "-Y", "-t", "end"});
  EXPECT_EQ(read_lines("f.qvl").back(), "end");
  run({"f.bin"});
  EXPECT_EQ(read_lines("f.qvl").size(), 3u);
  EXPECT_EQ(output.find("already exists"), std::string::npos);
  EXPECT_FALSE(endstr);
}

// The answer "always" holds for the later calls too.
TEST_F(CommandTest, AlwaysHoldsForTheRun) {
  write_file("f.bin", "abc");
  run({"f.bin"});
  keys = "a";
  run({"f.bin"});
  EXPECT_NE(output.find("already exists"), std::string::npos);
  output.clear();
  run({"f.bin"});
  EXPECT_EQ(output.find("already exists"), std::string::npos);
  EXPECT_TRUE(last.ok);
}

TEST_F(CommandTest, PartOption) {
  write_file("s.bin", std::string(20000, 's'));
  EXPECT_EQ(run({"s.bin", "-Y", "-R", "2"}), 3);
  EXPECT_FALSE(exists("s.p01"));
  EXPECT_TRUE(exists("s.p02"));
  EXPECT_EQ(run({"s.bin", "-Y", "-R", "4"}), 1);
  EXPECT_FALSE(last.ok);
  EXPECT_EQ(run({"s.bin", "-Y", "-R", "65538"}), 3);  // taken as a 16-bit int: part 2
}

TEST_F(CommandTest, ThirdPositionalRowIsIgnored) {
  write_file("f.bin", "abc");
  EXPECT_EQ(run({"f.bin", "orig", "extra", "-Y"}), 1);
  EXPECT_TRUE(last.ok);
}

TEST_F(CommandTest, OperationChosenByExtension) {
  write_file("data.p02", "abc");
  write_file("plain", "abc");
  const struct {
    const char* name;
    const char* message;  // empty: encoded
  } cases[] = {
      {"data.p02", ""},
      {"plain", ""},
      {"dir.d/absent", "\a'dir.d/absent' not found. Break.\n"},  // the dot of a directory counts
      {"set", "\a\n'set.qvl/p01': Can't open. Break.\n"},
      {"", "\a\n'.qvl/p01': Can't open. Break.\n"},  // an empty row is a name too
      {"a.qvl", "\a\n'a.qvl/p01': Can't open. Break.\n"},
      {"a.P01", "\a\n'a.qvl/p01': Can't open. Break.\n"},
      {"a.qvlx", "\a\n'a.qvl/p01': Can't open. Break.\n"},
      {"a.cor", "\n-------------\nCorrecting...\n-------------\n\n\a\n'a.cor': Can't open. Break.\n"},
      {"a.C1F", "\n-------------\nCorrecting...\n-------------\n\n\a\n'a.C1F': Can't open. Break.\n"},
      {"data.cab", "\n-------------\nCorrecting...\n-------------\n\n\a\n'data.cab': Can't open. Break.\n"},
      {"a.qmf",
       "-----------------------\nRecreating error report\n-----------------------\n\n"
       "\a\n'a.qmf': Can't open. Break.\n"},
      {"report.ERR", "\a\n'report.ERR': Can't open. Break.\n"},
  };
  for (const auto& c : cases) {
    output.clear();
    int result = run({c.name, "-Y"});
    EXPECT_EQ(output, c.message) << c.name;
    EXPECT_EQ(last.ok, c.message[0] == '\0') << c.name;
    if (c.message[0]) {
      EXPECT_NE(result, 0) << c.name;
    }
  }
}

TEST_F(CommandTest, NoFileName) {
  for (const std::vector<const char*>& rows : {std::vector<const char*>{}, {"-Y"}}) {
    output.clear();
    EXPECT_EQ(run(rows), 2);
    EXPECT_FALSE(last.ok);
    EXPECT_EQ(output.substr(0, 20), "\aNo file name given.");
  }
}

}  // namespace
}  // namespace engine
