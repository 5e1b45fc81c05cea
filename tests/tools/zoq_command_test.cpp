// zoq --help and --version: answered on standard output without a terminal
// (plain zoq refuses to run without one) and without touching the directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_dir.h"

namespace {

class ZoqCommandTest : public ScratchDirTest {
 protected:
  // Runs zoq in the scratch directory, its output kept outside it.
  int run(const std::string& args) {
    const std::string out_file = dir_.string() + ".out";
    const std::string command =
        "cd " + dir_.string() + " && " ZOQ_BIN " " + args + " </dev/null >" + out_file + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out_file, std::ios::binary);
    out_.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove(out_file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out_;
};

TEST_F(ZoqCommandTest, HelpAndVersionWithoutATerminal) {
  EXPECT_EQ(run("--help"), 0);
  for (const char* text :
       {"Usage: zoq [NV]", "NV ", "F2", "Esc", "Ctrl-C", "QVX.DAT", "MAIL.IN", "80 columns and 25 rows"})
    EXPECT_NE(out_.find(text), std::string::npos) << text;
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(out_, "zoq 1.11\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));

  EXPECT_EQ(run("NV"), 1) << "the program itself needs a terminal";
  EXPECT_EQ(out_, "zoq: needs a terminal\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ZoqCommandTest, HelpTellsHowTheImportFileIsChosen) {
  EXPECT_EQ(run("--help"), 0);
  for (const char* text : {"--import FILE", "FBBCONF", "/etc/ax25/fbb/fbb.conf", "BINSERV.EXE", "QVX.OK"})
    EXPECT_NE(out_.find(text), std::string::npos) << text;
}

// A long option that does not fit ends the program before the terminal is
// looked at; --import with its file goes on to the terminal.
TEST_F(ZoqCommandTest, LongOptionsThatDoNotFit) {
  const struct {
    const char* args;
    int status;
    const char* first_line;
  } cases[] = {
      {"--bogus", 2, "zoq: unknown option --bogus"},
      {"NV --bogus", 2, "zoq: unknown option --bogus"},
      {"--import", 2, "zoq: --import needs a file"},
      {"--import=", 2, "zoq: --import needs a file"},
      {"--import MAIL.IN --Help", 2, "zoq: unknown option --Help"},
      {"--import /tmp/mail.in NV", 1, "zoq: needs a terminal"},
      {"--import=mail.in", 1, "zoq: needs a terminal"},
      {"-x", 1, "zoq: needs a terminal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), c.status) << c.args;
    EXPECT_EQ(out_.substr(0, out_.find('\n')), c.first_line) << c.args;
    if (c.status == 2) {
      EXPECT_NE(out_.find("Usage: zoq"), std::string::npos) << c.args;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
