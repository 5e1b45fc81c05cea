// Whole parts lost on the link. With --missing-parts the receiver decodes
// what it has; its error report lists every line of the parts it lacks, and
// the correction files the sender answers with complete the file.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "stations.h"

namespace {

namespace fs = std::filesystem;

constexpr int kParts = 7;          // 30000 bytes at -SB 5850: 484 lines, 80 a part
constexpr int kLinesPerPart = 80;
constexpr int kLastPartLines = 4;

class MissingPartsTest : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    original_ = original("photo.jpg", 30000, 7);
    ASSERT_EQ(run("sender", "photo.jpg -SB 5850"), 0) << out_;
    ASSERT_TRUE(exists("sender/photo.p07"));
  }

  // The receiver starts afresh with every part but the lost ones.
  void receive_all_but(const std::set<int>& lost) {
    for (const auto& entry : fs::directory_iterator(dir_ / "receiver")) fs::remove(entry.path());
    for (int part = 1; part <= kParts; ++part)
      if (!lost.count(part)) send("sender", "receiver", "photo.p0" + std::to_string(part));
  }

  static std::set<std::pair<int, int>> lines_of_parts(const std::set<int>& parts) {
    std::set<std::pair<int, int>> lines;
    for (int part : parts)
      for (int line = 0; line < (part == kParts ? kLastPartLines : kLinesPerPart); ++line) lines.insert({part, line});
    return lines;
  }

  std::string original_;
};

TEST_F(MissingPartsTest, WithoutTheOptionASetNeedsEveryPart) {
  receive_all_but({3});
  EXPECT_EQ(run("receiver", "photo.p01"), 2);
  EXPECT_NE(out_.find("'photo.p03': Not found. Break.\n\nYou must have all parts to be able to decode!"),
            std::string::npos)
      << out_;
  EXPECT_FALSE(exists("receiver/photo.qmf"));
  EXPECT_FALSE(exists("receiver/photo.err"));

  // Without its first part a set is not even begun.
  receive_all_but({1});
  EXPECT_EQ(run("receiver", "photo.p01"), 2);
  EXPECT_NE(out_.find("'photo.qvl/p01': Can't open. Break."), std::string::npos) << out_;
  EXPECT_FALSE(exists("receiver/photo.qmf"));
}

TEST_F(MissingPartsTest, LostPartsComeBackThroughTheCorrectionLoop) {
  const std::set<int> cases[] = {{1}, {4}, {1, 4, 7}};
  for (const std::set<int>& lost : cases) {
    SCOPED_TRACE("lost parts: " + std::to_string(lost.size()) + ", first " + std::to_string(*lost.begin()));
    receive_all_but(lost);
    ASSERT_EQ(run("receiver", "photo.p01 --missing-parts"), 11) << out_;
    for (int part : lost)
      EXPECT_NE(out_.find("'photo.p0" + std::to_string(part) + "': Not found. Its lines are missing."),
                std::string::npos);
    EXPECT_GT(read("receiver/photo.qmf").size(), original_.size());
    EXPECT_EQ(listed("receiver/photo.err"), lines_of_parts(lost));

    send("receiver", "sender", "photo.err");
    ASSERT_EQ(run("sender", "photo.err"), 0) << out_;
    for (const auto& entry : fs::directory_iterator(dir_ / "sender")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("photo.c", 0) == 0) {
        send("sender", "receiver", name);
        fs::remove(entry.path());
      }
    }
    EXPECT_EQ(run("receiver", "photo.cor"), 0) << out_;
    expect_restored("photo.jpg", original_);
  }
}

}  // namespace
