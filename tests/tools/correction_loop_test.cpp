// The whole repair loop between two stations, each running qorva in its own
// directory: the receiver decodes a damaged set and sends back its error
// report, the sender answers with correction files, the receiver applies
// them and has the original file, byte for byte and with its file time.
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "stations.h"

namespace {

namespace fs = std::filesystem;

class CorrectionLoopTest : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    original_ = original("photo.jpg", 100000, 42);
    ASSERT_EQ(run("sender", "photo.jpg -SB 5850"), 0) << out_;  // 21 parts of 80 lines
    for (const auto& entry : fs::directory_iterator(dir_ / "sender"))
      if (entry.path().extension().string().substr(0, 2) == ".p") fs::copy(entry.path(), dir_ / "receiver");
    damage_parts();
  }

  // Row 0 of a part file is its header, rows 1 to 80 its data lines.
  // Lines go missing on both sides of the boundary of parts 1 and 2,
  // several in one part, and the file's very last line.
  void damage_parts() {
    auto edit = [this](const std::string& part, auto change) {
      std::vector<std::string> lines = lines_of("receiver/" + part);
      change(lines);
      write_lines("receiver/" + part, lines);
    };
    edit("photo.p01", [](auto& lines) {
      garble(lines[10]);
      garble(lines[11]);
      lines.erase(lines.begin() + 80);  // part 1, line 79
    });
    edit("photo.p02", [](auto& lines) {
      garble(lines[30]);
      lines.erase(lines.begin() + 1, lines.begin() + 3);  // part 2, lines 0 and 1
    });
    edit("photo.p07", [](auto& lines) { lines.erase(lines.begin() + 20, lines.begin() + 25); });
    edit("photo.p15", [](auto& lines) {
      garble(lines[lines.size() - 2]);  // the stop line follows the file's last line
      garble(lines[5]);
    });
  }

  // The receiver decodes, the sender answers its report with a set of
  // correction files small enough to need two of them.
  void decode_and_answer() {
    ASSERT_EQ(run("receiver", "photo.p01"), 11) << out_;
    ASSERT_TRUE(exists("receiver/photo.qmf"));
    send("receiver", "sender", "photo.err");
    ASSERT_EQ(run("sender", "photo.err -SB 1000"), 0) << out_;
    ASSERT_TRUE(exists("sender/photo.c01"));
    ASSERT_FALSE(exists("sender/photo.c02"));
  }

  // The lines a correction file carries, as (part, line) pairs.
  std::set<std::pair<int, int>> carried(const std::string& correction) {
    std::set<std::pair<int, int>> lines;
    int part = 0;
    for (const std::string& line : lines_of(correction)) {
      if (line.rfind(" P", 0) == 0) part = std::stoi(line.substr(2), nullptr, 16);
      if (line.rfind(" L", 0) == 0) lines.insert({part, std::stoi(line.substr(2), nullptr, 16)});
    }
    return lines;
  }

  void expect_original_restored() { expect_restored("photo.jpg", original_); }

  std::string original_;
};

TEST_F(CorrectionLoopTest, CorrectionFilesRestoreTheOriginal) {
  decode_and_answer();
  const std::set<std::pair<int, int>> expected = {{1, 9},  {1, 10}, {1, 79}, {2, 0},  {2, 1},
                                                  {2, 29}, {7, 19}, {7, 20}, {7, 21}, {7, 22},
                                                  {7, 23}, {21, 4}, {21, 12}};
  EXPECT_EQ(listed("receiver/photo.err"), expected);
  for (const char* file : {"photo.cor", "photo.c01"}) send("sender", "receiver", file);
  EXPECT_EQ(run("receiver", "photo.cor"), 0) << out_;
  EXPECT_NE(out_.find("Correction successful! 'photo.jpg', 100000 bytes."), std::string::npos);
  expect_original_restored();
}

// The sender's copy got a new time (a copy, an archive, a backup): the
// corrector warns and stops, and "-f", which its warning names, goes ahead
// for that run only.
TEST_F(CorrectionLoopTest, ForceAppliesCorrectionsWhoseFileTimeDiffers) {
  const timespec later[2] = {{0, UTIME_OMIT}, {kOriginalTime + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "sender/photo.jpg").c_str(), later, 0), 0);
  decode_and_answer();
  for (const char* file : {"photo.cor", "photo.c01"}) send("sender", "receiver", file);
  const std::string warning = "\aWARNING! The timestamps in the metafile and the correction file\n"
                              "'photo.cor' differ!\n";
  const std::string call_again = "with the addition of the '-f' option (force usage).\n";
  EXPECT_EQ(run("receiver", "photo.cor -Y"), 18) << out_;
  EXPECT_NE(out_.find(warning + "If you still want to go ahead with the correction, call QORVA again\n" +
                      call_again),
            std::string::npos)
      << out_;
  EXPECT_TRUE(exists("receiver/photo.qmf"));

  EXPECT_EQ(run("receiver", "photo.cor -f"), 0) << out_;
  EXPECT_NE(out_.find(warning + "Bear in mind, that this can cause irreparable damage to the metafile!\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(out_.find(call_again), std::string::npos);
  expect_original_restored();
}

// "-f" reaches the correction files that a decode applies beside the parts.
TEST_F(CorrectionLoopTest, DecodingWithForceAppliesCorrectionsWhoseFileTimeDiffers) {
  const timespec later[2] = {{0, UTIME_OMIT}, {kOriginalTime + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "sender/photo.jpg").c_str(), later, 0), 0);
  decode_and_answer();
  fs::remove(dir_ / "receiver/photo.qmf");
  for (const char* file : {"photo.cor", "photo.c01"}) send("sender", "receiver", file);
  EXPECT_EQ(run("receiver", "photo.p01 -Y"), 18) << out_;
  EXPECT_EQ(run("receiver", "photo.p01 -Y -f"), 0) << out_;
  expect_original_restored();
}

TEST_F(CorrectionLoopTest, DecodingAppliesTheCorrectionFilesBesideTheParts) {
  decode_and_answer();
  fs::remove(dir_ / "receiver/photo.qmf");  // as if the set arrived again, with its corrections
  for (const char* file : {"photo.cor", "photo.c01"}) send("sender", "receiver", file);
  EXPECT_EQ(run("receiver", "photo.p01 -Y"), 0) << out_;  // -Y: photo.err is written again
  expect_original_restored();
}

TEST_F(CorrectionLoopTest, PartialCorrectionReportsWhatIsStillMissing) {
  decode_and_answer();
  send("sender", "receiver", "photo.cor");
  EXPECT_EQ(run("receiver", "photo.cor -Y"), 16) << out_;  // -Y: photo.err is written again
  EXPECT_NE(out_.find("Correction of photo.jpg not successful."), std::string::npos);
  EXPECT_EQ(listed("receiver/photo.err"), carried("sender/photo.c01"));

  send("sender", "receiver", "photo.c01");
  EXPECT_EQ(run("receiver", "photo.c01"), 0) << out_;
  expect_original_restored();
}

}  // namespace
