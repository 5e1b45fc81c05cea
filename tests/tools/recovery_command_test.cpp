// qorva FILE --recovery N at the sender; at the receiver, the set decoded
// with its recovery parts beside it, and the correction loop for what lies
// beyond them.
#include <filesystem>
#include <set>
#include <string>

#include "stations.h"

namespace {

namespace fs = std::filesystem;

constexpr int kParts = 7;  // 30000 bytes at -SB 5850: 484 lines, 80 a part

class RecoveryCommandTest : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    original_ = original("photo.jpg", 30000, 7);
    ASSERT_EQ(run("sender", "photo.jpg -SB 5850 --recovery 2"), 0) << out_;
  }
  void receive_all_but(const std::set<std::string>& lost) {
    for (const auto& entry : fs::directory_iterator(dir_ / "sender")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("photo.", 0) == 0 && name != "photo.jpg" && !lost.count(name)) send("sender", "receiver", name);
    }
  }
  std::string original_;
};

TEST_F(RecoveryCommandTest, TwoLostPartsAreRestored) {
  EXPECT_TRUE(exists("sender/photo.q02") && !exists("sender/photo.q03"));
  receive_all_but({"photo.p01", "photo.p07"});
  ASSERT_EQ(run("receiver", "photo.p01"), 0) << out_;
  EXPECT_NE(out_.find("84 lines restored from the recovery parts.\n\n\nDecoding successful! 'photo.jpg', 30000 bytes.\n"),
            std::string::npos)
      << out_;
  expect_restored("photo.jpg", original_);
}

TEST_F(RecoveryCommandTest, WhatLiesBeyondThemGoesThroughTheCorrectionLoop) {
  receive_all_but({"photo.p02", "photo.p03", "photo.p04"});
  ASSERT_EQ(run("receiver", "photo.p01"), 11) << out_;
  EXPECT_EQ(listed("receiver/photo.err").size(), 3u * 80);
  send("receiver", "sender", "photo.err");
  ASSERT_EQ(run("sender", "photo.err"), 0) << out_;
  for (const auto& entry : fs::directory_iterator(dir_ / "sender")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("photo.c", 0) == 0) send("sender", "receiver", name);
  }
  EXPECT_EQ(run("receiver", "photo.cor"), 0) << out_;
  expect_restored("photo.jpg", original_);
}

// A refused question ends the program while the recovery parts are being
// worked out: it waits for them and ends as it always does.
TEST_F(RecoveryCommandTest, ARefusedQuestionEndsTheEncodeAsBefore) {
  EXPECT_EQ(run("sender", "photo.jpg -SB 5850 --recovery 2", "n"), 10) << out_;
  EXPECT_NE(out_.find("Outputfile 'photo.p01' already exists, overwrite? [y/n/a] no\nBreak.\n"), std::string::npos)
      << out_;
}

TEST_F(RecoveryCommandTest, ACountIsNeeded) {
  for (const char* args : {"photo.jpg --recovery", "photo.jpg --recovery 0", "photo.jpg --recovery x"}) {
    EXPECT_EQ(run("sender", args), 2) << args;
    EXPECT_NE(out_.find("qorva: --recovery needs a count of 1 to 255"), std::string::npos) << args;
  }
}

// A capture of the bulletin as an operator saves it: every message with its
// mailbox text, two of the file messages lost on the way.
TEST_F(RecoveryCommandTest, TheScanFindsThemAndCompletesTheSet) {
  std::string capture;
  for (const char* name : {"photo.p01", "photo.p02", "photo.p04", "photo.p05", "photo.p07", "photo.q01", "photo.q02"})
    capture += std::string("From: QQ1ABC\r\nSubject: ") + name + "\r\n\r\n" + read(std::string("sender/") + name) +
               "\r\n/EX\r\n";
  write("receiver/session.log", capture);
  ASSERT_EQ(run("receiver", "--scan session.log"), 0) << out_;
  EXPECT_NE(out_.find("'photo.jpg', 7 parts: found 001-002 004-005 007; missing 003 006; recovery parts 001-002.\n"),
            std::string::npos)
      << out_;
  EXPECT_NE(out_.find("160 lines restored from the recovery parts.\n"), std::string::npos) << out_;
  expect_restored("photo.jpg", original_);
  EXPECT_EQ(read("receiver/photo.q02"), read("sender/photo.q02"));
}

// Recovery parts as many as the parts: a station that got none of the
// file messages still gets the file.
TEST_F(RecoveryCommandTest, TheScanRestoresASetFromItsRecoveryPartsAlone) {
  const std::string note = original("note.txt", 3000, 9);
  ASSERT_EQ(run("sender", "note.txt -SB 2000 --recovery 2"), 0) << out_;
  ASSERT_TRUE(exists("sender/note.p02") && !exists("sender/note.p03"));
  write("receiver/session.log", read("sender/note.q01") + "\r\n73\r\n" + read("sender/note.q02"));
  ASSERT_EQ(run("receiver", "--scan session.log"), 0) << out_;
  EXPECT_NE(out_.find("'note.txt': no part found; recovery parts 001-002.\n"), std::string::npos) << out_;
  expect_restored("note.txt", note);

  // One of them that cannot be written: nothing is decoded from the rest,
  // and the set is reported once.
  fs::remove(dir_ / "receiver/note.txt");
  fs::remove(dir_ / "receiver/note.q02");
  fs::create_directory(dir_ / "receiver/note.q02");
  EXPECT_EQ(run("receiver", "--scan session.log -Y"), 2) << out_;
  const auto times = [&](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = out_.find(line); at != std::string::npos; at = out_.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times("'note.q02': Can't open. Break.\n"), 1u) << out_;
  EXPECT_EQ(times("'note.txt': no part found; recovery parts 001-002.\n"), 1u) << out_;
  EXPECT_FALSE(exists("receiver/note.txt"));
  EXPECT_FALSE(exists("receiver/note.qmf"));
}

}  // namespace
