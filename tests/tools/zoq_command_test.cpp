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

}  // namespace
