// Recovery parts: what the encoder writes beside a set, and what the decoder
// restores from them, at the edges of what they promise.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/decoder.h"
#include "engine/encoder.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/recovery_format.h"
#include "part_fixtures.h"
#include "support.h"

namespace {

using engine::recovery_header;

recovery_header sample_header() {
  recovery_header h;
  h.number = 2;
  h.count = 3;
  h.hdrname = "DATA.BIN";
  h.length = 1340;
  h.splitsize = 4;
  h.parts = 6;
  h.timestamp = 0x5A2B63C1;
  h.checksum = 0x0BADF00D;
  return h;
}

TEST(RecoveryFormat, HeaderIsAFramedLineThatReadsBack) {
  char line[engine::kLineBuffer];
  const recovery_header h = sample_header();
  engine::format_recovery_header(line, h);
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(engine::kLineChars));
  EXPECT_EQ(std::string(line, 62), " rcv_qv. 002/003 DATA.BIN     0001340 004 06 5A2B63C1 0BADF00D");
  EXPECT_EQ(std::string(line + 62, 4), "\xB0\xB1\xB2\xDB");
  EXPECT_FALSE(engine::is_header_line(line));  // no part header to a decoder
  recovery_header back;
  ASSERT_TRUE(engine::read_recovery_header((std::string(line) + "\n").c_str(), back));
  EXPECT_EQ(back.number, 2);
  EXPECT_TRUE(back.same_set(h));

  recovery_header one_line = h;  // a set of one line per part
  one_line.splitsize = 1;
  one_line.length = 6 * engine::kLineBytes;
  engine::format_recovery_header(line, one_line);
  ASSERT_TRUE(engine::read_recovery_header((std::string(line) + "\n").c_str(), back));
  EXPECT_TRUE(back.same_set(one_line));
}

TEST(RecoveryFormat, HeaderIsRefusedWhenAnythingIsOff) {
  struct Case {
    const char* what;
    void (*change)(recovery_header&);
  };
  const Case changed[] = {
      {"number above count", [](recovery_header& h) { h.number = 4; }},
      {"parts that do not fit the length", [](recovery_header& h) { h.parts = 5; }},
      {"more than the code allows", [](recovery_header& h) { h.count = h.number = 251; }},
      {"lines per part above 512", [](recovery_header& h) { h.splitsize = 0x600; }},
  };
  for (const Case& c : changed) {
    recovery_header h = sample_header();
    c.change(h);
    char line[engine::kLineBuffer];
    engine::format_recovery_header(line, h);
    recovery_header back;
    EXPECT_FALSE(engine::read_recovery_header((std::string(line) + "\n").c_str(), back)) << c.what;
  }
  char line[engine::kLineBuffer];
  engine::format_recovery_header(line, sample_header());
  recovery_header back;
  std::string broken = std::string(line) + "\n";
  broken[30] = 'X';  // a changed character: the check character fails
  EXPECT_FALSE(engine::read_recovery_header(broken.c_str(), back));
  EXPECT_FALSE(engine::read_recovery_header((std::string(line, 68) + "\n").c_str(), back));
}

TEST(RecoveryFormat, StopIsAFramedLine) {
  char line[engine::kLineBuffer];
  engine::format_recovery_stop(line, "DATA.Q02", 3);
  EXPECT_EQ(std::strlen(line), static_cast<std::size_t>(engine::kLineChars));
  EXPECT_EQ(std::string(line, 62), " rcv_end. (DATA.Q02/03)" + std::string(39, ' '));
  EXPECT_EQ(std::string(line + 62, 4), "\xB0\xB1\xB2\xDB");
  EXPECT_TRUE(engine::is_recovery_stop(line));
}

TEST(RecoveryFormat, FileNamesMeetNoOtherFileOfTheSet) {
  EXPECT_EQ(engine::recovery_file_name("data", 1), "data.q01");
  EXPECT_EQ(engine::recovery_file_name("data", 255), "data.qff");
}

class RecoveryTest : public engine_test::EngineTest {
 protected:
  static constexpr int kLines = 4;  // lines per part
  void SetUp() override {
    EngineTest::SetUp();
    writing.noquery = true;
  }
  // Encodes `size` bytes with `lines` lines per part and `count` recovery parts.
  void encode(std::size_t size, int count, int lines = kLines, const char* name = "data.bin") {
    original = fixtures::random_bytes(size, static_cast<std::uint32_t>(size));
    write_file(name, original);
    set_time(name);
    parts = EngineTest::encode({.file = name, .blocksize = lines * engine::kLineBytes, .recovery_parts = count});
    ASSERT_TRUE(last.ok) << output;
    std::filesystem::rename(name, std::string(name) + ".orig");
  }
  // One file time for every original: sets of equal files then differ in
  // their bytes alone.
  static void set_time(const std::string& name) {
    std::filesystem::last_write_time(name, std::filesystem::file_time_type(std::chrono::hours(24 * 365 * 50)));
  }
  std::string part(int p) const { return engine::part_file_name("data", p, parts); }
  static std::string recovery(int r) { return engine::recovery_file_name("data", r); }
  // Removes data lines (0 = the first after the header) from a file.
  void drop_lines(const std::string& name, const std::set<int>& lines) {
    std::vector<std::string> kept;
    const std::vector<std::string> all = read_lines(name);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (i == 0 || !lines.count(static_cast<int>(i) - 1)) kept.push_back(all[i]);
    rewrite(name, kept);
  }
  void change_character(const std::string& name, std::size_t line, std::size_t at) {
    std::vector<std::string> all = read_lines(name);
    all[line] = fixtures::damaged(all[line], fixtures::Fault::kChanged, static_cast<int>(at));
    rewrite(name, all);
  }
  void rewrite(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    write_file(name, text);
  }
  int decode() {
    output.clear();
    return EngineTest::decode({exists(part(1)) ? part(1) : "data"});
  }
  void expect_complete(long restored) {
    EXPECT_EQ(decode(), engine::decode_result::complete) << output;
    EXPECT_EQ(read_file("data.bin"), original);
    EXPECT_NE(output.find(std::to_string(restored) + " lines restored from the recovery parts.\n"),
              std::string::npos)
        << output;
  }
  void expect_incomplete(long restored, long missing) {
    EXPECT_EQ(decode(), engine::decode_result::lines_missing) << output;
    EXPECT_NE(output.find(std::to_string(restored) + " lines restored from the recovery parts, " +
                          std::to_string(missing) + " still missing.\n"),
              std::string::npos)
        << output;
  }
  std::string original;
  int parts = 0;
};

// 1340 bytes: 22 lines, parts of 4 lines, the sixth with 2.
constexpr std::size_t kSixParts = 1340;

TEST_F(RecoveryTest, EncodingWithThemLeavesThePartsAsTheyWere) {
  encode(kSixParts, 2);
  ASSERT_EQ(parts, 6);
  std::vector<std::string> with;
  for (int p = 1; p <= parts; ++p) with.push_back(read_file(part(p)));
  EXPECT_TRUE(exists(recovery(1)) && exists(recovery(2)) && !exists(recovery(3)));
  for (const std::string& name : {recovery(1), recovery(2)}) {
    const std::vector<std::string> lines = read_lines(name);
    ASSERT_EQ(lines.size(), kLines + 2u);
    for (const std::string& l : lines) EXPECT_EQ(l.size(), static_cast<std::size_t>(engine::kLineChars));
  }
  std::filesystem::rename("data.bin.orig", "data.bin");
  EngineTest::encode({"data.bin", kLines * engine::kLineBytes});
  for (int p = 1; p <= parts; ++p) EXPECT_EQ(read_file(part(p)), with[p - 1]) << p;
}

// Whole parts lost: any N of them, part 1 and the short last part included.
TEST_F(RecoveryTest, RestoresAnyNLostParts) {
  const std::vector<std::set<int>> lost = {{1, 6}, {3, 4}, {1}, {6}};
  for (const std::set<int>& gone : lost) {
    encode(kSixParts, 2);
    for (int p : gone) std::filesystem::remove(part(p));
    const int last = *gone.rbegin();
    expect_complete((gone.size() - (last == 6)) * kLines + (last == 6) * 2);
    std::filesystem::remove("data.bin");
  }
}

TEST_F(RecoveryTest, RestoresLinesLostInEveryPart) {
  encode(kSixParts, 2);
  // Line numbers 0 and 1 lose two lines each, 2 and 3 one: within N.
  for (int p = 1; p <= parts; ++p) drop_lines(part(p), {(p - 1) % kLines});
  expect_complete(6);
}

TEST_F(RecoveryTest, BeyondThemRestoresWhatItCanAndReportsTheRest) {
  encode(kSixParts, 2);
  // Lines 0 and 1 of every part lose three lines (parts 1, 2, 6); lines 2
  // and 3 lose two (the sixth part has no such lines) and are restored.
  for (int p : {1, 2, 6}) std::filesystem::remove(part(p));
  expect_incomplete(4, 6);
  const std::string meta = read_file("data.qmf");
  for (long line : {2, 3, 6, 7}) EXPECT_EQ(meta.substr(line * 62, 62), original.substr(line * 62, 62)) << line;
  // The error report names the lines still missing (0 and 1 of parts 1, 2
  // and 6) and no other.
  EXPECT_NE(read_file("data.err").find("\r\n01\r\n000 001 FFF\r\n02\r\n000 001 FFF\r\n06\r\n000 001 FFF\r\n["),
            std::string::npos);
}

TEST_F(RecoveryTest, NPlusOneLostPartsAreNotRestoredAtAll) {
  encode(kSixParts, 2);
  for (int p : {2, 3, 4}) std::filesystem::remove(part(p));
  expect_incomplete(0, 12);
}

TEST_F(RecoveryTest, LostOrDamagedRecoveryPartsCountForLess) {
  encode(kSixParts, 3);
  std::filesystem::remove(recovery(2));
  // A changed character in the header and in every data line of another:
  // the rebuilder mends them.
  for (std::size_t line = 0; line <= kLines; ++line) change_character(recovery(3), line, 20);
  for (int p : {2, 5}) std::filesystem::remove(part(p));
  expect_complete(2 * kLines);
}

TEST_F(RecoveryTest, AOneFilePartIsRestoredFromTheRecoveryPartAlone) {
  original = fixtures::random_bytes(100, 7);
  write_file("data.bin", original);
  struct stat before {};
  stat("data.bin", &before);
  ASSERT_EQ(EngineTest::encode({.file = "data.bin", .blocksize = 0, .recovery_parts = 1}), 1);
  parts = 1;
  std::filesystem::remove("data.bin");
  std::filesystem::remove("data.qvl");
  std::filesystem::rename("data.q01", "DATA.Q01");  // found in any case
  expect_complete(2);
  struct stat after {};
  stat("data.bin", &after);
  EXPECT_EQ(after.st_mtime / 2, before.st_mtime / 2);  // the file time, DOS-rounded
}

TEST_F(RecoveryTest, RecoveryPartsOfAnotherFileAreNotUsed) {
  // Those of a file of the same name, length and time, but other bytes.
  encode(kSixParts + 1, 2);
  original.pop_back();
  original[100] ^= 1;
  write_file("data.bin", original);
  set_time("data.bin");
  EngineTest::encode({.file = "data.bin", .blocksize = kLines * engine::kLineBytes, .recovery_parts = 2});
  const std::string q01 = read_file(recovery(1)), q02 = read_file(recovery(2));
  std::filesystem::remove("data.bin");
  encode(kSixParts, 2);
  write_file(recovery(1), q01);
  write_file(recovery(2), q02);
  std::filesystem::remove(part(1));
  EXPECT_EQ(decode(), engine::decode_result::lines_missing);
  EXPECT_NE(output.find("\nThe lines restored do not give the original's checksum. Not used.\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(read_file("data.qmf").substr(0, 62), std::string(62, '\0'));
}

TEST_F(RecoveryTest, RecoveryPartsOfAnotherLengthAreNotOfTheSet) {
  encode(kSixParts + engine::kLineBytes, 1);  // one line more, as many parts
  const std::string q01 = read_file(recovery(1));
  encode(kSixParts, 1);
  write_file(recovery(1), q01);
  std::filesystem::remove(part(2));
  EXPECT_EQ(decode(), engine::decode_result::lines_missing);
  EXPECT_NE(output.find("\nThe recovery parts are not of this set. Not used.\n"), std::string::npos) << output;
}

TEST_F(RecoveryTest, ADecoderNeverTakesARecoveryPartForAPart) {
  encode(kSixParts, 1);
  for (int p = 1; p <= parts; ++p) std::filesystem::remove(part(p));
  std::filesystem::copy_file(recovery(1), "data.qvl");
  std::filesystem::remove(recovery(1));
  EXPECT_EQ(EngineTest::decode({"data.qvl"}), engine::decode_result::no_start_line);
}

// Sets this large are coded on the work threads, each taking a slice of
// every line position: the result is the same.
TEST_F(RecoveryTest, LargeSetsAreRestoredOnTheWorkThreads) {
  constexpr int kPerPart = 512;
  encode(40u * kPerPart * engine::kLineBytes - 100, 4, kPerPart);
  ASSERT_EQ(parts, 40);
  for (int p : {1, 17, 39, 40}) std::filesystem::remove(part(p));
  expect_complete(4L * kPerPart - 1);
}

// The code's limit: parts and recovery parts together at most 256.
TEST_F(RecoveryTest, LargestSetsGetWhatTheCodeAllows) {
  struct Case {
    int parts, wanted, written, lost;
  };
  for (const Case c : {Case{255, 5, 1, 1}, Case{128, 200, 128, 128}}) {
    encode(static_cast<std::size_t>(c.parts) * kLines * engine::kLineBytes, c.wanted);
    ASSERT_EQ(parts, c.parts);
    EXPECT_EQ(output.find("Recovery limited to") != std::string::npos, c.wanted != c.written) << output;
    EXPECT_TRUE(exists(recovery(c.written)) && !exists(recovery(c.written + 1)));
    for (int p = 1; p <= c.lost; ++p) std::filesystem::remove(part(p));
    expect_complete(static_cast<long>(c.lost) * kLines);
    std::filesystem::remove("data.bin");
    output.clear();
  }
}

}  // namespace
