// The qorva command run as a user or a script runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "screen_model.h"
#include "scratch_dir.h"
#include "tools/terminal_rows.h"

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

  void write_damaged_set();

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
  EXPECT_EQ(run(std::string(4096, 'x')), 2);
  EXPECT_NE(err_.find("longer than 4095"), std::string::npos);
  EXPECT_EQ(out_, "");
}

// Long options that do not exist stop the command wherever they stand; a
// value of an option is no option, and single-dash words stay the engine's.
TEST_F(QorvaTest, UnknownLongOptionsAreRefused) {
  write("photo.jpg", std::string(1000, 'p'));
  const struct {
    const char* args;
    int status;
    const char* named;  // in the message on standard error, or nullptr for none
  } cases[] = {
      {"--bogus", 2, "--bogus"},
      {"photo.jpg --bogus", 2, "--bogus"},
      {"--scan photo.jpg --Missing-Parts", 2, "--Missing-Parts"},
      {"photo.jpg -S 10 --x=1", 2, "--x=1"},
      {"photo.jpg -T --bogus -Y", 0, nullptr},  // the end text
      {"photo.jpg -bogus -Y", 0, nullptr},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ / "photo.qvl");
    EXPECT_EQ(run(c.args), c.status) << c.args;
    if (c.named) {
      EXPECT_EQ(err_.find("qorva: unknown option " + std::string(c.named) + "\n\nUsage: qorva"), 0u) << err_;
      EXPECT_EQ(out_, "") << c.args;
    }
    EXPECT_EQ(exists("photo.qvl"), c.status == 0) << c.args;
  }
  ASSERT_EQ(run("photo.jpg -T --bogus -Y"), 0);
  EXPECT_NE(read("photo.qvl").find("\r\n--bogus\r\n"), std::string::npos);
  EXPECT_EQ(run("photo.jpg --help"), 0);
  EXPECT_EQ(out_.find("Usage: qorva FILE"), 0u);
}

// The file and its parts may lie anywhere: the names in the headers and of
// the files written stay the short ones.
TEST_F(QorvaTest, PathsOfAnyLength) {
  std::filesystem::path deep = dir_;
  for (int i = 0; i < 6; ++i) deep /= "a-directory-with-a-long-name-" + std::to_string(i);
  std::filesystem::create_directories(deep / "parts");
  const std::string data(20000, 'd');
  write((deep / "file.zip").string(), data);
  ASSERT_GT((deep / "file.zip").string().size(), 200u);
  ASSERT_EQ(run((deep / "file.zip").string() + " -Y"), 0) << out_;
  EXPECT_EQ(read("file.p01").substr(0, 29), " go_qv. 001 of 003 FILE.ZIP  ");
  for (const char* part : {"file.p01", "file.p02", "file.p03"})
    std::filesystem::rename(dir_ / part, deep / "parts" / part);
  ASSERT_EQ(run((deep / "parts" / "file.p01").string()), 0) << out_;
  EXPECT_EQ(read("file.zip"), data);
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

// Every byte above 0x7F reaches a terminal as the character code page 437
// has there (iconv's table, not ours), the plain ones around it unchanged.
TEST_F(QorvaTest, TerminalGetsTheCodePage437Characters) {
  if (std::system("command -v script >/dev/null && command -v iconv >/dev/null") != 0)
    GTEST_SKIP() << "no script(1) or iconv(1)";
  std::string name;
  for (int c = 0x80; c <= 0xFF; ++c) name += static_cast<char>(c);
  write("name.txt", name.substr(0, 64) + "\n" + name.substr(64) + "\n");
  for (const char* half : {"head -1", "tail -1"}) {
    const std::string args = std::string("-c '" QORVA_BIN " \"$(") + half + " name.txt).bin\"' /dev/null";
    EXPECT_EQ(run(args, "", "script -qe"), 2);
    const std::string on_terminal = out_;
    EXPECT_EQ(run(std::string("-c 'printf \"\\a\\047%s.bin\\047 not found. Break.\\n\" \"$(") + half +
                      " name.txt)\" | iconv -f CP437 -t UTF-8' /dev/null",
                  "", "script -qe"),
              0);
    EXPECT_EQ(on_terminal, out_) << half;
  }
}

// A set of 41 parts with one character changed in every data line: its
// decode writes two status rows for every line it repairs.
void QorvaTest::write_damaged_set() {
  std::string bytes(150000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 300);
  write("d.bin", bytes);
  ASSERT_EQ(run("d.bin -Y -S 60"), 0);
  for (int part = 1; part <= 41; ++part) {
    char name[16];
    std::snprintf(name, sizeof name, "d.p%02x", part);
    std::string text = read(name);
    // One character changed in every data line (69 characters and CR LF).
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
      const std::size_t start = text.rfind('\n', at - 1) + 1;
      if (at - start == 69 && text.compare(start, 4, " go_") != 0 && text.compare(start, 4, " sto") != 0)
        text[start + 9] = text[start + 9] == '#' ? '$' : '#';
    }
    write(name, text);
  }
}

// Through a pipe every status row arrives; a terminal (80 columns) is sent
// only what its screen shows of them, and shows the same. A terminal that
// reports no width is taken as COLUMNS wide, else as 80.
TEST_F(QorvaTest, TerminalShowsWhatEveryStatusRowOfADamagedDecodeWould) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1) for a terminal";
  write_damaged_set();
  ASSERT_EQ(run("d.p01 -Y"), 0);
  ASSERT_NE(out_.find("     60   ### rebuilding a line ###"), std::string::npos);
  std::string every_row;  // as the terminal gets it: a line feed as CR LF
  for (char c : out_) every_row += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const struct {
    const char* terminal;
    std::size_t columns;
  } cases[] = {
      {"stty cols 80 rows 25 && env -u COLUMNS", 80},
      {"stty cols 0 rows 0 && env -u COLUMNS", 80},
      {"stty cols 0 rows 0 && env COLUMNS=100", 100},
      {"stty cols 0 rows 0 && env COLUMNS=wide", 80},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(run("-c '" + std::string(c.terminal) + " " QORVA_BIN " d.p01 -Y' /dev/null", "", "script -qe"), 0);
    ScreenModel expected(c.columns, true), shown(c.columns, true);
    expected.put(every_row);
    shown.put(out_);
    EXPECT_EQ(shown.text(), expected.text()) << c.terminal;
    EXPECT_LT(out_.size(), every_row.size() / 10) << c.terminal;
  }
}

// The rows of a real damaged decode, written as the engine writes them and
// shown now and then, leave the screen every row leaves.
TEST_F(QorvaTest, HeldBackRowsOfADamagedDecodeShowTheSameAtEveryFlush) {
  write_damaged_set();
  ASSERT_EQ(run("d.p01 -Y"), 0);
  tools::RowCollapser rows;
  rows.set_width(80);
  ScreenModel every_row(80, true), shown(80, true);
  std::string sent;
  int writes = 0, flushes = 0;
  for (std::size_t from = 0; from < out_.size();) {
    const std::size_t end = std::min(out_.find_first_of("\r\n", from), out_.size() - 1) + 1;
    const std::string_view bytes = std::string_view(out_).substr(from, end - from);
    from = end;
    rows.write(bytes, sent);
    every_row.put(bytes);
    if (bytes.back() == '\r' && ++writes % 97 != 0 && from < out_.size()) continue;
    rows.flush(sent);
    shown.put(sent);
    sent.clear();
    ++flushes;
    ASSERT_EQ(shown.text(), every_row.text()) << "flush " << flushes;
  }
  EXPECT_GT(flushes, 20);
}

TEST_F(QorvaTest, FailuresGiveTheEngineResult) {
  EXPECT_EQ(run("absent.bin"), 2);
  EXPECT_EQ(out_, "\a'absent.bin' not found. Break.\n");
  write("s.bin", std::string(20000, 's'));
  EXPECT_EQ(run("s.bin -R 4"), 1);
  EXPECT_EQ(out_, "");  // the engine has no word for these; qorva adds one
  EXPECT_EQ(err_, "qorva: nothing done (result 1, see qorva --help)\n");
  EXPECT_EQ(run("s.bin -S 1"), 8);
  EXPECT_EQ(err_,
            "qorva: 's.bin' needs 323 parts of 1 lines, more than the 255 of a set: nothing done.\n"
            "-S 2 fits it: 162 parts of 2 lines.\n");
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
