/*
 * Runs the sender's side of a correction: a fixture writes an original and an error report listing
 * missing lines, the encoder turns the report into a set beginning with test.cor, and the tests
 * read those files back. Expected data lines are computed by data_line from the bytes held in
 * memory, so the output is not compared with itself. Results are judged by return code, last.ok,
 * console output and the files on disk together. Output and files outlive a call, so tests that
 * encode repeatedly clear what they look at before the next run.
 */
#include "engine/operations.h"

#include <filesystem>
#include <string>
#include <vector>

#include "correction_fixtures.h"
#include "engine/encoder.h"
#include "engine/engine.h"
#include "engine/run_state.h"

namespace engine {
namespace {

using engine_test::CorrectionTest;
using engine_test::data_line;
using engine_test::kFileTime;

class CorrectionsTest : public CorrectionTest {
 protected:
  // test.bin of 20000 bytes in three parts of 138 lines.
  void SetUp() override {
    CorrectionTest::SetUp();
    original = engine_test::random_bytes(20000, 7);
    write_original("test.bin", original);
  }

  // Line numbers in missing are global, counted from 0 through the whole file, not within a part.
  // The default timestamp is the one that brings no warning about differing times, so only tests
  // about that pass another.
  void report_missing(const std::set<std::uint32_t>& missing, std::uint32_t timestamp = kFileTime) {
    write_report(*index_for("test.bin", original.size(), 138, missing, timestamp));
  }

  // Bytes of test.bin as written, still at hand after a test has moved or renamed the file.
  std::string original;
};

TEST_F(CorrectionsTest, WritesTheListedLinesAsThePartFilesHoldThem) {
  report_missing({0x0A, 0x0B, 2 * 138 + 0x10});
  EXPECT_EQ(encode({"test.err", kDefaultBlocksize, 0}), 1);
  EXPECT_TRUE(last.ok);

  std::vector<std::string> lines = read_lines("test.cor");
  ASSERT_EQ(lines.size(), 13u);
  // Each missing line gives a label and a data line, and a part label comes once before its first
  // line. Element 11 is copied from the output, so the comparison below proves nothing about the
  // checksum line; the two checks after it do.
  std::vector<std::string> expected = {
      " go_text. TEST.COR",
      "QORVA correction: TEST.BIN 20000 08A [58B1659C]",
      " P01:",
      " L00A:",
      data_line(original, 0x0A, 0x0A),
      " L00B:",
      data_line(original, 0x0B, 0x0B),
      " P03:",
      " L010:",
      data_line(original, 2 * 138 + 0x10, 0x10),
      " P00:",
      lines[11],
      " stop_text.",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines[11].substr(0, 4), "CRC ");
  EXPECT_TRUE(checksum_ok("test.cor"));
  EXPECT_FALSE(exists("test.c01"));
  EXPECT_NE(output.find("Creating correction file...\n"), std::string::npos);
  EXPECT_NE(output.find("Compiling: 'test.cor'\r"), std::string::npos);

  // The very line the encoder puts into the part file (after its header).
  ASSERT_EQ(encode({"test.bin", kDefaultBlocksize, 0}), 3);
  EXPECT_EQ(read_lines("test.p03")[1 + 0x10], lines[9]);
}

// The size counter: each write counts its characters and one more; a file
// is closed once it has grown past the limit and another line is due.
TEST_F(CorrectionsTest, SplitsTheSetAtTheLimitOfTheBlockSize) {
  std::set<std::uint32_t> missing;
  for (std::uint32_t g = 0; g < 100; ++g) missing.insert(g);
  report_missing(missing);
  // Adds one more line after the stop text, which is why each file ends in four lines here and not
  // three.
  writing.endstr = "73 de IK0ZOQ";
  ASSERT_EQ(encode({"test.err", 4960, 0}), 1);  // limit 80 lines of 71 bytes

  std::vector<std::string> first = read_lines("test.cor"), second = read_lines("test.c01");
  EXPECT_FALSE(exists("test.c02"));
  // The first two lines with their line ends, plus the one extra count for the write: 18 + 47 + 2
  // + 1 = 68.
  long header = static_cast<long>(first[0].size() + first[1].size() + 2) + 1;
  long fitting = (80 * 71 - header - 7) / 79 + 1;  // lines written before the counter passes 5680
  // Three lines lead (go text, title, part label), two follow for each missing line, and four
  // close the file: 3 + 2 * 71 + 4 = 149. The second file has 3 + 2 * 29 + 4 = 65.
  ASSERT_EQ(first.size(), static_cast<std::size_t>(3 + 2 * fitting + 4));
  ASSERT_EQ(second.size(), static_cast<std::size_t>(3 + 2 * (100 - fitting) + 4));
  EXPECT_EQ(second[0], " go_text. TEST.COR");
  EXPECT_EQ(second[1], first[1]);
  EXPECT_EQ(second[2], " P01:");
  char label[8];
  // Labels number lines in hexadecimal and go on counting across files: with 71 lines in the
  // first, the second starts at " L047:".
  std::snprintf(label, sizeof label, " L%03lX:", fitting);
  EXPECT_EQ(second[3], label);
  EXPECT_EQ(second[4], data_line(original, fitting, static_cast<int>(fitting)));
  for (const auto* file : {&first, &second}) {
    EXPECT_EQ(file->back(), "73 de IK0ZOQ");
    EXPECT_EQ((*file)[file->size() - 4], " P00:");
  }
  EXPECT_TRUE(checksum_ok("test.cor"));
  EXPECT_TRUE(checksum_ok("test.c01"));
}

TEST_F(CorrectionsTest, FindsTheOriginalWhereSearchbinPoints) {
  // Moving the original away makes the current directory useless for the search, so a result of 1
  // can only come from searchbin. A directory counts with or without its trailing slash.
  std::filesystem::create_directory("orig");
  std::filesystem::rename("test.bin", "orig/TEST.BIN");
  report_missing({5});
  struct Case {
    const char* searchbin;
    int result;
  } cases[] = {{nullptr, 2}, {"", 2}, {"orig/", 1}, {"orig", 1}, {"orig/TEST.BIN", 1}, {"elsewhere/", 2}};
  for (const Case& c : cases) {
    // Without this the file of an earlier successful case would still be there and hide a failure.
    std::filesystem::remove("test.cor");
    EXPECT_EQ(make_correction_files("test.err", kDefaultBlocksize, c.searchbin, 0), c.result)
        << (c.searchbin ? c.searchbin : "null");
    EXPECT_EQ(exists("test.cor"), c.result == 1);
  }
  // A file named by searchbin is used whatever its name.
  std::filesystem::rename("orig/TEST.BIN", "other.dat");
  EXPECT_EQ(make_correction_files("test.err", kDefaultBlocksize, "other.dat", 0), 1);
  EXPECT_EQ(read_lines("test.cor")[4], data_line(original, 5, 5));
}

TEST_F(CorrectionsTest, WarnsWhenTheReportedTimeDiffers) {
  const std::string warning = "\aWarning: Timestamp in error report differs from the original file!\n";
  // A reported time of 0 brings no warning although it differs from the file's. The warning never
  // stops the run: all three cases still make their one file.
  struct Case {
    std::uint32_t reported;
    bool warned;
  } cases[] = {{kFileTime, false}, {kFileTime + 0x10000, true}, {0, false}};
  for (const Case& c : cases) {
    output.clear();
    std::filesystem::remove("test.cor");
    report_missing({1}, c.reported);
    EXPECT_EQ(encode({"test.err", kDefaultBlocksize, 0}), 1);
    EXPECT_EQ(output.find(warning) != std::string::npos, c.warned) << std::hex << c.reported;
  }
}

// A file of the operator's under a correction file's name is replaced only
// after the question.
TEST_F(CorrectionsTest, AsksBeforeOverwritingACorrectionFile) {
  report_missing({1});
  write_file("test.cor", "mine");
  writing.noquery = false;
  keys = "n";
  // EXPECT_THROW checks only the type, so the inner handler looks at the exit code and then throws
  // again for the outer check to see.
  EXPECT_THROW(
      {
        try {
          encode({"test.err", kDefaultBlocksize, 0});
        } catch (const engine_test::ProgramEnd& end) {
          EXPECT_EQ(end.code, 10);
          throw;
        }
      },
      engine_test::ProgramEnd);
  EXPECT_EQ(read_file("test.cor"), "mine");

  output.clear();
  keys = "y";
  EXPECT_EQ(encode({"test.err", kDefaultBlocksize, 0}), 1);
  EXPECT_NE(output.find("\a\nOutputfile 'test.cor' already exists, overwrite? [y/n/a] yes\n"), std::string::npos);
  EXPECT_TRUE(checksum_ok("test.cor"));
}

TEST_F(CorrectionsTest, ReportWithoutChecksumLineIsStillUsed) {
  write_report_text("test.err", "QORVA error report: TEST.BIN 08A 20000", "01\n003 FFF\n[58B1659C]\n");
  strip_checksum_line("test.err");
  EXPECT_EQ(encode({"test.err", kDefaultBlocksize, 0}), 1);
  EXPECT_NE(output.find("'test.err': no CRC found."), std::string::npos);
  EXPECT_EQ(read_lines("test.cor")[4], data_line(original, 3, 3));
}

// Every refusal leaves no correction file behind.
TEST_F(CorrectionsTest, RefusesReportsThatDoNotFitTheOriginal) {
  // The line beyond the end is 2 * 138 + 0x60 = 372, while 20000 bytes make 323 lines, the last
  // being 322. A valid line of part 1 stands before it in the report, and even that one must not
  // leave a file.
  struct Case {
    const char* what;
    std::string title;
    std::string list;
    int part;
    int result;
    const char* message;
    bool without_crc = false;
    std::int32_t blocksize = kDefaultBlocksize;
  } cases[] = {
      {"part other than 0 or 1", "QORVA error report: TEST.BIN 08A 20000", "01\n003 FFF\n", 2, 1, ""},
      {"negative block size", "QORVA error report: TEST.BIN 08A 20000", "01\n003 FFF\n", 0, 1,
       "\aInvalid block size -124. Break.\n", false, -124},
      {"length differs", "QORVA error report: TEST.BIN 08A 19999", "01\n003 FFF\n", 0, 15,
       "\aFilesize in error report differs from the original file!\nBreak.\n"},
      {"original missing", "QORVA error report: LOST.BIN 08A 20000", "01\n003 FFF\n", 0, 2,
       "\a'lost.bin' not found. Break.\n"},
      {"name that leaves nothing", "QORVA error report: ../*?<>. 08A 20000", "01\n003 FFF\n", 0, 7,
       "\a'test.err': the error report names no usable file. Break.\n"},
      {"no length", "QORVA error report: TEST.BIN 08A", "01\n003 FFF\n", 0, 15,
       "\aNo filesize in the error report: it cannot be checked against the original file!\nBreak.\n"},
      {"length 0", "QORVA error report: TEST.BIN 08A 0", "01\n003 FFF\n", 0, 15, "No filesize"},
      {"lines per part 000, length right after", "QORVA error report: TEST.BIN 000 100", "01\n003 FFF\n", 0,
       7, "\a'test.err': invalid error report. Break.\n"},
      {"line beyond the end", "QORVA error report: TEST.BIN 08A 20000", "01\n003 FFF\n03\n060 FFF\n", 0, 15,
       "Line 060 of part 03 lies beyond the end of 'test.bin'"},
      {"list without its end", "QORVA error report: TEST.BIN 08A 20000", "01\n003 004\n", 0, 7,
       "\a'test.err': invalid error report. Break.\n", true},
      {"empty list", "QORVA error report: TEST.BIN 08A 20000", "FFF\n", 0, 7, "invalid error report"},
      {"no title", "QORVA-ish", "01\n003 FFF\n", 0, 7, "String 'QORVA error' not found in 'test.err'"},
  };
  for (const Case& c : cases) {
    write_report_text("test.err", c.title, c.list);
    if (c.without_crc) strip_checksum_line("test.err");
    output.clear();
    EXPECT_EQ(encode({"test.err", c.blocksize, c.part}), c.result) << c.what;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
    EXPECT_FALSE(exists("test.cor")) << c.what;
    // The first two cases return 1, the same number a run that makes one file returns, so only
    // last.ok tells these refusals from success.
    EXPECT_FALSE(last.ok) << c.what;
  }
}

TEST_F(CorrectionsTest, RefusesADamagedReport) {
  report_missing({3});
  std::string text = read_file("test.err");
  text[text.find("003")] = '4';
  write_file("test.err", text);
  EXPECT_EQ(encode({"test.err", kDefaultBlocksize, 0}), 7);
  EXPECT_NE(output.find("\a\n'test.err' is corrupted. Break.\n"), std::string::npos);
  EXPECT_FALSE(exists("test.cor"));
}

TEST_F(CorrectionsTest, StopsBeforeANameBeyondCff) {
  // 300 full lines in a single part, more than the 256 names from test.cor and test.c01 to
  // test.cff can carry at a line a file.
  std::string bytes = engine_test::random_bytes(300 * 62, 3);
  write_original("test.bin", bytes);
  std::set<std::uint32_t> missing;
  for (std::uint32_t g = 0; g < 300; ++g) missing.insert(g);
  write_report(*index_for("test.bin", bytes.size(), 300, missing));
  // A block size of one line lets every file take a single line.
  EXPECT_EQ(encode({"test.err", 62, 0}), 8);
  EXPECT_NE(output.find("More than 256 correction files would be needed. Break.\n"), std::string::npos);
  // Running out of names does not undo the work: the files made so far stay, closed with a valid
  // checksum.
  EXPECT_TRUE(checksum_ok("test.cff"));
  // The header block alone passes that limit: test.cor closes empty.
  EXPECT_EQ(read_lines("test.cor").size(), 6u);
  EXPECT_EQ(read_lines("test.cff")[3], " L0FE:");
  EXPECT_FALSE(exists("test.c100"));
}

}  // namespace
}  // namespace engine
