// What comes back is the file that was sent, or the report says what is
// missing: never a wrong line taken with a success message. Damage of the
// kinds links and mail programs do, through the real program and, where
// lines go missing, the whole repair loop.
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/checksum_line.h"
#include "engine/code.h"
#include "engine/format.h"
#include "engine/rebuild.h"
#include "stations.h"

namespace {

namespace fs = std::filesystem;

using Damage = std::function<void(std::string& line, std::mt19937& rng)>;

class IntegrityTest : public StationsTest {
 protected:
  static constexpr int kSize = 40000;  // 646 lines: parts 1 to 4 of 138 lines, part 5 of 94

  void SetUp() override {
    StationsTest::SetUp();
    original_ = original("data.bin", kSize, 7);
    ASSERT_EQ(run("sender", "data.bin"), 0) << out_;
    for (const auto& entry : fs::directory_iterator(dir_ / "sender"))
      if (entry.path().extension().string().substr(0, 2) == ".p") fs::copy(entry.path(), dir_ / "receiver");
  }

  static std::string part_name(int part) { return "data.p0" + std::to_string(part); }

  // Applies damage to every data line of every part for which chosen says so.
  void damage(const std::function<bool(int part, int line)>& chosen, const Damage& change) {
    std::mt19937 rng(11);
    for (int part = 1; part <= 5; ++part) {
      std::vector<std::string> lines = lines_of("receiver/" + part_name(part));
      for (std::size_t row = 1; row + 1 < lines.size(); ++row)
        if (chosen(part, static_cast<int>(row) - 1)) change(lines[row], rng);
      write_lines("receiver/" + part_name(part), lines);
    }
  }

  // The receiver decodes; lines it reports missing come back from the
  // sender's correction files. Either way it ends with the original.
  void expect_loop_restores() {
    const int decoded = run("receiver", "data.p01");
    if (decoded == 0) {
      expect_restored("data.bin", original_);
      return;
    }
    ASSERT_EQ(decoded, 11) << out_;
    expect_corrections_restore();
  }

  // The report goes to the sender, its correction files come back.
  void expect_corrections_restore() {
    send("receiver", "sender", "data.err");
    ASSERT_EQ(run("sender", "data.err"), 0) << out_;
    for (const auto& entry : fs::directory_iterator(dir_ / "sender"))
      if (entry.path().extension().string().substr(0, 2) == ".c") send("sender", "receiver", entry.path().filename());
    ASSERT_EQ(run("receiver", "data.cor"), 0) << out_;
    expect_restored("data.bin", original_);
  }

  // The Rebuilt figure of the decode's last status row.
  long rebuilt() const {
    const std::size_t done = out_.rfind("done...");
    const std::size_t row = out_.rfind('\r', done);
    long errors = -1, repaired = -1;
    std::sscanf(out_.c_str() + row + 1, "%*s %*d %*d %ld %ld", &errors, &repaired);
    return repaired;
  }

  std::string original_;
};

TEST_F(IntegrityTest, DamagedLinesAreRepairedRightOrComeBackThroughTheLoop) {
  const auto every_line = [](int, int) { return true; };
  const auto some_lines = [](int part, int line) { return (part * 7 + line) % 5 == 0; };
  const struct {
    const char* what;
    std::function<bool(int, int)> chosen;
    Damage change;
  } cases[] = {
      // Invisible to the line checksum: the bits its mask drops.
      {"bit 8 flipped at 62", every_line, [](std::string& l, std::mt19937&) { l[62] ^= '\x80'; }},
      {"bit 7 flipped at 62", every_line, [](std::string& l, std::mt19937&) { l[62] ^= 0x40; }},
      {"one character changed", every_line,
       [](std::string& l, std::mt19937& rng) { l[rng() % 69] = static_cast<char>(0x21 + rng() % 0xDB); }},
      {"one character lost", every_line, [](std::string& l, std::mt19937& rng) { l.erase(rng() % 69, 1); }},
      {"two characters changed", some_lines,
       [](std::string& l, std::mt19937& rng) {
         l[rng() % 34] ^= 0x01;
         l[34 + rng() % 35] ^= 0x02;
       }},
      {"trailing blanks and tabs", every_line, [](std::string& l, std::mt19937&) { l += "  \t "; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    damage(c.chosen, c.change);
    expect_loop_restores();
  }
}

// A change at position p and the same change at 63 - p move the line
// checksum and the second checksum alike, so for some lines and characters
// the line sent and another line one change away both pass: the line is
// missing, not guessed.
TEST_F(IntegrityTest, ALineWithTwoPassingRepairsIsReportedMissing) {
  constexpr int kAt = 30;
  int part = 0, number = -1;
  char changed = 0;
  for (int p = 1; p <= 5 && number < 0; ++p) {
    const std::vector<std::string> lines = lines_of("receiver/" + part_name(p));
    for (std::size_t row = 1; row + 1 < lines.size() && number < 0; ++row) {
      for (int digit = 0; digit < 216 && number < 0; ++digit) {
        char line[engine::kLineBuffer + 1] = {};
        std::snprintf(line, sizeof line, "%s\n", lines[row].c_str());
        if (line[kAt] == static_cast<char>(engine::code[digit])) continue;
        line[kAt] = static_cast<char>(engine::code[digit]);
        if (engine::rebuild_line(line, engine::kRebuildData) == engine::repair_result::several) {
          part = p;
          number = static_cast<int>(row) - 1;
          changed = line[kAt];
        }
      }
    }
  }
  ASSERT_GE(number, 0) << "no such line in the set";
  damage([&](int p, int line) { return p == part && line == number; },
         [&](std::string& l, std::mt19937&) { l[kAt] = changed; });

  EXPECT_EQ(run("receiver", "data.p01"), 11) << out_;
  EXPECT_EQ(listed("receiver/data.err"), (std::set<std::pair<int, int>>{{part, number}}));
  EXPECT_EQ(out_.find("successful!"), std::string::npos);
  expect_corrections_restore();
}

// A line with a character too many is never read for its first 69: it is
// repaired as a line with one character doubled, which a character added
// at its end or inside it is.
TEST_F(IntegrityTest, ALineOfSeventyCharactersIsRepairedNotCut) {
  damage([](int part, int line) { return part == 2 && line < 20; },
         [](std::string& l, std::mt19937& rng) { l = rng() % 2 ? l + "x" : l.substr(0, 30) + "x" + l.substr(30); });
  EXPECT_EQ(run("receiver", "data.p01"), 0) << out_;
  EXPECT_EQ(rebuilt(), 20);
  expect_restored("data.bin", original_);
}

// A correction line that the sender's checksum line vouches for but whose
// second checksum fails (bit 7 flipped at 62, where the line checksum does
// not look, and a checksum character changed) is not applied.
TEST_F(IntegrityTest, ACorrectionLineThatFailsItsSecondChecksumIsNotApplied) {
  damage([](int part, int line) { return part == 3 && line == 5; }, [](std::string& l, std::mt19937&) {
    l.erase(10, 1);
    l.erase(40, 1);
  });
  ASSERT_EQ(run("receiver", "data.p01"), 11) << out_;
  send("receiver", "sender", "data.err");
  ASSERT_EQ(run("sender", "data.err"), 0) << out_;
  std::vector<std::string> lines = lines_of("sender/data.cor");
  std::size_t row = 0;
  while (row < lines.size() && lines[row].rfind(" L", 0) != 0) ++row;
  ASSERT_LT(row + 1, lines.size());
  std::string& line = lines[row + 1];
  line[62] ^= 0x40;
  line[67] = line[67] == '!' ? '#' : '!';
  write_lines("sender/data.cor", lines);
  ASSERT_EQ(engine::crc_file((dir_ / "sender/data.cor").c_str(), "QORVA corr", " P00:\n", 0), 0);
  send("sender", "receiver", "data.cor");

  EXPECT_EQ(run("receiver", "data.cor -Y"), 16) << out_;
  EXPECT_EQ(out_.find("successful!"), std::string::npos) << out_;
  EXPECT_EQ(listed("receiver/data.err"), (std::set<std::pair<int, int>>{{3, 5}}));
  EXPECT_FALSE(exists("receiver/data.bin"));
}

}  // namespace
