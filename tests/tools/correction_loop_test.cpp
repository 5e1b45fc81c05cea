// The whole repair loop between two stations, each running qorva in its own
// directory: the receiver decodes a damaged set and sends back its error
// report, the sender answers with correction files, the receiver applies
// them and has the original file, byte for byte and with its file time.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr time_t kOriginalTime = 1709288430;  // 2024-03-01 10:20:30 UTC

// The two stations work in the folders sender/ and receiver/.
class CorrectionLoopTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::create_directory(dir_ / "sender");
    fs::create_directory(dir_ / "receiver");
    original_ = random_bytes(100000);
    write("sender/photo.jpg", original_);
    // A time DOS can hold: whole seconds, and even.
    const timespec times[2] = {{0, UTIME_OMIT}, {kOriginalTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "sender/photo.jpg").c_str(), times, 0), 0);
    ASSERT_EQ(run("sender", "photo.jpg -SB 5850"), 0) << out_;  // 21 parts of 80 lines
    for (const auto& entry : fs::directory_iterator(dir_ / "sender"))
      if (entry.path().extension().string().substr(0, 2) == ".p") fs::copy(entry.path(), dir_ / "receiver");
    damage_parts();
  }

  int run(const std::string& station, const std::string& args) {
    const std::string command =
        "cd " + (dir_ / station).string() + " && " QORVA_BIN " " + args + " </dev/null >stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    out_ = read(station + "/stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Hands a file from one station to the other.
  void send(const std::string& from, const std::string& to, const std::string& name) {
    fs::copy(dir_ / from / name, dir_ / to / name, fs::copy_options::overwrite_existing);
  }

  static std::string random_bytes(std::size_t size) {
    std::mt19937 rng(42);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    return bytes;
  }
  std::vector<std::string> lines_of(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream text(read(name));
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, line.find('\r')));
    return lines;
  }
  void write_lines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write(name, text);
  }

  // Two characters changed: beyond what a line can be repaired from.
  static void garble(std::string& line) {
    line[10] = line[10] == '!' ? '#' : '!';
    line[40] = line[40] == '!' ? '#' : '!';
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

  // The missing lines an error report lists, as (part, line) pairs.
  std::set<std::pair<int, int>> listed(const std::string& report) {
    std::set<std::pair<int, int>> lines;
    const std::string text = read(report);
    std::istringstream words(text.substr(text.find('\n', text.find("QORVA error"))));
    int part = -1;
    for (std::string word; words >> word && word[0] != '[';) {
      int value = std::stoi(word, nullptr, 16);
      if (part < 0) {
        part = value;
      } else if (value == 0xFFF) {
        part = -1;
      } else {
        lines.insert({part, value});
      }
    }
    return lines;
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

  void expect_original_restored() {
    EXPECT_EQ(read("receiver/photo.jpg"), original_);
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "receiver/photo.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, kOriginalTime);
    EXPECT_FALSE(exists("receiver/photo.qmf"));
  }

  std::string original_;
  std::string out_;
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
