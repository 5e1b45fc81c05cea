// The qorva command run as a user or a script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "scratch_dir.h"

namespace {

class QorvaTest : public ScratchDirTest {
 protected:
  // Runs qorva (or another program with its arguments) in the scratch
  // directory with `input` on its standard input;
  // its exit status, standard output in out_ and standard error in err_.
  int run(const std::string& args, const std::string& input = "", const char* program = QORVA_BIN) {
    write("stdin.txt", input);
    std::string command = "cd " + dir_.string() + " && " + program + " " + args +
                          " <stdin.txt >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    out_ = read("stdout.txt");
    err_ = read("stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out_, err_;
};

TEST_F(QorvaTest, HelpAndVersion) {
  EXPECT_EQ(run("--help"), 0);
  EXPECT_NE(out_.find("Usage: qorva FILE"), std::string::npos);
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(out_, "qorva 2.0\n");
}

TEST_F(QorvaTest, ArgumentsThatDoNotFitTheVector) {
  EXPECT_EQ(run("a b c d e f g h i j"), 2);
  EXPECT_NE(err_.find("too many arguments"), std::string::npos);
  EXPECT_EQ(run(std::string(80, 'x')), 2);
  EXPECT_NE(err_.find("longer than 79"), std::string::npos);
  EXPECT_EQ(out_, "");
}

TEST_F(QorvaTest, EncodesAndReportsSuccessWhateverThePartCount) {
  write("one.txt", "hello");
  EXPECT_EQ(run("one.txt"), 0);  // one part: the engine's result is 1
  EXPECT_TRUE(exists("one.qvl"));
  write("many.bin", std::string(20000, 'm'));
  EXPECT_EQ(run("many.bin -Y -S 100"), 0);
  EXPECT_TRUE(exists("many.p04"));
  // The progress bar's bytes arrive unchanged through a pipe.
  EXPECT_EQ(out_.substr(0, 19), std::string(18, '\xB2') + "\r");
}

TEST_F(QorvaTest, TerminalGetsUtf8) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  write("t.bin", std::string(20000, 't'));
  EXPECT_EQ(run("-c '" QORVA_BIN " t.bin -Y' /dev/null", "", "script -qe"), 0);
  // The progress bar: 24 dark shades as UTF-8, then the line kept in view.
  std::string shade = "\xE2\x96\x93";
  std::string bar;
  for (int i = 0; i < 24; ++i) bar += shade;
  EXPECT_EQ(out_.substr(0, bar.size() + 1), bar + "\r");
  EXPECT_EQ(out_.find('\xB2'), std::string::npos);
  EXPECT_EQ(out_.substr(out_.size() - 2), "\r\n");
}

TEST_F(QorvaTest, FailuresGiveTheEngineResult) {
  EXPECT_EQ(run("absent.bin"), 2);
  EXPECT_EQ(out_, "\a'absent.bin' not found. Break.\n");
  write("s.bin", std::string(20000, 's'));
  EXPECT_EQ(run("s.bin -R 4"), 1);
  EXPECT_EQ(out_, "");  // the engine has no word for these; qorva adds one
  EXPECT_EQ(err_, "qorva: nothing done (result 1, see qorva --help)\n");
  EXPECT_EQ(run("s.bin -S 1"), 8);
  EXPECT_EQ(err_, "qorva: nothing done (result 8, see qorva --help)\n");
  EXPECT_EQ(run("''"), 2);
  EXPECT_EQ(out_, "\a\n'.qvl/p01': Can't open. Break.\n");
  EXPECT_EQ(run("-Y"), 2);
  EXPECT_EQ(out_.substr(0, 20), "\aNo file name given.");
  EXPECT_EQ(run("parts.qvl"), 2);
}

TEST_F(QorvaTest, OverwriteQuestionReadsStandardInput) {
  write("q.bin", "abc");
  write("q.qvl", "old");
  EXPECT_EQ(run("q.bin", "xy"), 0);
  EXPECT_EQ(out_, "\a\nOutputfile 'q.qvl' already exists, overwrite? [y/n/a] yes\n\n");
  EXPECT_EQ(run("q.bin", "n"), 10);
  EXPECT_EQ(out_, "\a\nOutputfile 'q.qvl' already exists, overwrite? [y/n/a] no\nBreak.\n");
  EXPECT_EQ(run("q.bin", ""), 10);  // no answer at all
}

}  // namespace
