#include "engine/operations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "correction_fixtures.h"
#include "engine/engine.h"
#include "engine/run_state.h"

namespace engine {
namespace {

using engine_test::CorrectionTest;
using engine_test::kFileTime;
using Lines = std::set<std::uint32_t>;

constexpr int kSplit = 138;
constexpr long kSmallBlock = 620;  // ten lines a part: about seven lines a correction file

class CorrectorTest : public CorrectionTest {
 protected:
  // A receiver of test.bin (20000 bytes, three parts of 138 lines) that
  // missed lines on both sides of part boundaries and the file's last line,
  // and the sender's correction set for them.
  void SetUp() override {
    CorrectionTest::SetUp();
    original = engine_test::random_bytes(20000, 11);
    write_original("test.bin", original);
    auto index = index_for("test.bin", original.size(), kSplit, missing);
    write_metafile("test.qmf", original, *index);
    write_report(*index);
    ASSERT_EQ(encode({"test.err", kSmallBlock, 0}), 1);
    ASSERT_TRUE(exists("test.c01"));
    std::filesystem::remove("test.bin");
    std::filesystem::remove("test.err");
    output.clear();
    writing.noquery = true;  // as qorva -Y: every run that leaves lines missing rewrites test.err
  }

  // The global numbers of the lines a correction file carries.
  std::set<std::uint32_t> lines_in(const std::string& name) {
    Lines lines;
    unsigned part = 0;
    for (const std::string& line : read_lines(name)) {
      unsigned number;
      if (std::sscanf(line.c_str(), " P%x:", &part) == 1) continue;
      if (std::sscanf(line.c_str(), " L%x:", &number) == 1) lines.insert((part - 1) * kSplit + number);
    }
    return lines;
  }

  // The lines the metafile's index still lists as missing.
  static Lines still_missing() {
    auto index = std::make_unique<m_index>();
    std::FILE* meta = std::fopen("test.qmf", "rb");
    EXPECT_NE(meta, nullptr);
    if (!meta) return {};
    EXPECT_EQ(read_index(meta, *index), 0);
    std::fclose(meta);
    Lines lines;
    for (std::uint32_t g = 0; g < kBitmapLines; ++g)
      if (index->missing(g)) lines.insert(g);
    EXPECT_EQ(index->lines_left, static_cast<std::int32_t>(lines.size()));
    return lines;
  }

  static void write_lines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write_file(name, text);
  }

  // A checksum line that fits the text again, as if the sender wrote it so.
  static void renew_checksum(const std::string& name) {
    std::string text = read_file(name);
    text.replace(text.find("CRC "), 8, "________");
    write_file(name, text);
    ASSERT_EQ(crc_file(name.c_str(), "QO", " P00:\n", 0), 0);
  }

  // Edits the text lines of a correction file and renews its checksum.
  static void rewrite(const std::string& name, const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> lines = read_lines(name);
    edit(lines);
    write_lines(name, lines);
    renew_checksum(name);
  }

  static Lines minus(Lines lines, const Lines& taken) {
    for (std::uint32_t g : taken) lines.erase(g);
    return lines;
  }

  const Lines missing = {3, 4, 137, 138, 139, 200, 275, 276, 322};
  std::string original;
};

TEST_F(CorrectorTest, CompletesTheMetafileWithTheWholeSet) {
  EXPECT_EQ(correct({"test.cor"}), 0);
  EXPECT_TRUE(last.ok);
  EXPECT_EQ(read_file("test.bin"), original);
  EXPECT_EQ(engine_test::time_of("test.bin"), kFileTime);
  EXPECT_FALSE(exists("test.qmf"));
  EXPECT_NE(output.find("\n-------------\nCorrecting...\n-------------\n\n"), std::string::npos);
  EXPECT_NE(output.find("Processing 'test.c01'. Missing lines left: "), std::string::npos);
  EXPECT_NE(output.find("\nCorrection successful! 'test.bin', 20000 bytes.\n"), std::string::npos);
}

// The question about an existing original comes while the metafile still
// has index info: after a refusal the next run completes it.
TEST_F(CorrectorTest, RefusedOverwriteLeavesAMetafileTheNextRunCompletes) {
  write_file("test.bin", "the operator's own test.bin");
  writing.noquery = false;
  keys = "n";
  typed = {""};
  EXPECT_THROW(correct({"test.cor"}), engine_test::ProgramEnd);
  EXPECT_EQ(read_file("test.bin"), "the operator's own test.bin");
  EXPECT_EQ(still_missing(), Lines{});

  std::filesystem::remove("test.bin");
  EXPECT_EQ(correct({"test.cor"}), 0) << output;
  EXPECT_EQ(read_file("test.bin"), original);
  EXPECT_FALSE(exists("test.qmf"));
}

// A metafile another run is correcting is not touched.
TEST_F(CorrectorTest, MetafileInUseIsLeftAlone) {
  const std::string meta = read_file("test.qmf");
  const int held = open("test.qmf", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(correct({"test.cor"}), 2);
  close(held);
  EXPECT_NE(output.find("\a\n'test.qmf': in use by another run. Break.\n"), std::string::npos) << output;
  EXPECT_EQ(read_file("test.qmf"), meta);
  EXPECT_FALSE(exists("test.bin"));
}

TEST_F(CorrectorTest, FindsCorrectionFilesAndMetafileInAnyLetterCase) {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    std::filesystem::rename(name, name == "test.qmf" ? "Test.Qmf" : to_upper(name));
  }
  EXPECT_EQ(correct({"test.cor"}), 0) << output;
  EXPECT_EQ(read_file("test.bin"), original);
  EXPECT_FALSE(exists("Test.Qmf"));
}

TEST_F(CorrectorTest, PartialCorrectionKeepsIndexAndReportTrue) {
  std::filesystem::rename("test.c01", "later.c01");
  const Lines remaining = minus(missing, lines_in("test.cor"));
  ASSERT_FALSE(remaining.empty());

  for (int run = 0; run < 2; ++run) {  // the second run finds every line present
    EXPECT_EQ(correct({"test.cor"}), 16) << run;
    EXPECT_EQ(still_missing(), remaining) << run;
  }
  EXPECT_NE(output.find("\nCorrection of test.bin not successful.\n"), std::string::npos);
  std::string meta = read_file("test.qmf");
  for (std::uint32_t g = 0; g * 62 < original.size(); ++g) {
    if (remaining.count(g)) continue;
    EXPECT_EQ(meta.substr(g * 62, 62), original.substr(g * 62, 62)) << g;
  }
  // The report lists exactly the remaining lines, as a decoder would.
  const std::string report = read_file("test.err");
  {
    const RunScope scope(writing);
    ASSERT_EQ(w_index_err(*index_for("test.bin", original.size(), kSplit, remaining), 1), 0);
  }
  EXPECT_EQ(report, read_file("test.err"));

  std::filesystem::rename("later.c01", "test.c01");
  EXPECT_EQ(correct({"test.c01"}), 0);
  EXPECT_EQ(read_file("test.bin"), original);
}

TEST_F(CorrectorTest, WorksThroughTheSequenceUpToItsFirstGap) {
  // Smaller files: test.cor, test.c01, test.c02, test.c03 ...
  write_report(*index_for("test.bin", original.size(), kSplit, missing));
  write_original("test.bin", original);
  ASSERT_EQ(encode({"test.err", 124, 0}), 1);  // a line a file
  std::filesystem::remove("test.bin");
  ASSERT_TRUE(exists("test.c03"));
  std::filesystem::remove("test.c02");
  const Lines c01 = lines_in("test.c01");

  EXPECT_EQ(correct({"test.c01"}), 16);
  EXPECT_EQ(still_missing(), minus(missing, c01));
  EXPECT_EQ(correct({"test.cor"}), 16);
  EXPECT_EQ(still_missing(), minus(minus(missing, c01), lines_in("test.cor")));

  // A run that ends early, after the file's short last line was written,
  // leaves the index info on disk as it was.
  ASSERT_EQ(lines_in("test.c08"), Lines{322});
  const Lines before = still_missing();
  std::filesystem::rename("test.c08", "test.cor");
  write_file("test.c01", read_file("test.c03").replace(120, 1, "!"));
  EXPECT_EQ(correct({"test.cor"}), 7);
  EXPECT_EQ(still_missing(), before);
  EXPECT_EQ(read_file("test.qmf").substr(322 * 62, 20000 - 322 * 62), original.substr(322 * 62));
}

TEST_F(CorrectorTest, RefusalsLeaveTheMetafileAsItWas) {
  enum Checksum { kRenewed, kStale, kNone };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    Checksum checksum;
    int result;
    const char* message;
  } cases[] = {
      {"no checksum line", nullptr, kNone, 7,
       "\n\aIf you want to use this cor-file anyway, run QORVA again\n"
       "with the '-F' option (force usage). Bear in mind, that this can\n"
       "cause irreparable damage to the metafile! Use at own risk.\n"},
      {"checksum wrong", [](auto& lines) { lines[4][10] ^= 1; }, kStale, 7, "\a\n'test.cor' is corrupted. Break.\n"},
      {"another original", [](auto& lines) { lines[1].replace(18, 8, "TEST.ZIP"); }, kRenewed, 16,
       "\a\nCorrection file 'test.cor' and metafile 'test.qmf' do not relate\n to the same original file!\n"},
      {"another length", [](auto& lines) { lines[1].replace(27, 5, "20001"); }, kRenewed, 16, "do not relate"},
      {"another file time", [](auto& lines) { lines[1][38] = '9'; }, kRenewed, 18,
       "\aWARNING! The timestamps in the metafile and the correction file\n'test.cor' differ!\n"},
  };
  std::filesystem::remove("test.c01");
  const std::vector<std::string> cor = read_lines("test.cor");
  const std::string meta = read_file("test.qmf");
  for (const Case& c : cases) {
    std::vector<std::string> lines = cor;
    if (c.edit) c.edit(lines);
    write_lines("test.cor", lines);
    if (c.checksum == kRenewed) renew_checksum("test.cor");
    if (c.checksum == kNone) strip_checksum_line("test.cor");
    output.clear();
    EXPECT_EQ(correct({"test.cor"}), c.result) << c.what;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
    EXPECT_EQ(read_file("test.qmf"), meta) << c.what;
    EXPECT_FALSE(exists("test.bin")) << c.what;
  }
}

TEST_F(CorrectorTest, RepairsOrSkipsDamagedLines) {
  std::filesystem::remove("test.c01");
  ASSERT_EQ(read_lines("test.cor")[7], " L089:");
  // Line 2 of the file is " P01:", then come label and data line of lines
  // 3, 4 and 137; the sender's checksum is renewed after the damage.
  rewrite("test.cor", [](std::vector<std::string>& lines) {
    auto change = [&lines](int row, int position) { lines[row][position] = lines[row][position] == '!' ? '#' : '!'; };
    change(4, 20);  // one fault: repaired
    change(6, 10);  // two faults: skipped
    change(6, 30);
    lines[7] = " L004:";  // line 137 labelled as the missing line 4: skipped
  });
  EXPECT_EQ(correct({"test.cor"}), 16);
  const Lines left = still_missing();
  EXPECT_FALSE(left.count(3));
  EXPECT_TRUE(left.count(4));
  EXPECT_TRUE(left.count(137));
  const std::string meta = read_file("test.qmf");
  EXPECT_EQ(meta.substr(3 * 62, 62), original.substr(3 * 62, 62));
  EXPECT_EQ(meta.substr(4 * 62, 62), std::string(62, '\0'));
}

// Part 1 has lines 0 to 137: a line numbered 138 under " P01:" would land
// on line 0 of part 2, which is missing too, with whatever it carries,
// before the file's own line for it comes under " P02:".
TEST_F(CorrectorTest, ALineNumberedBeyondItsPartIsNotPlaced) {
  std::filesystem::remove("test.c01");
  const std::string forged = engine_test::random_bytes(engine::kLineBytes, 99);
  rewrite("test.cor", [&](std::vector<std::string>& lines) {
    ASSERT_EQ(lines[7], " L089:");
    lines[7] = " L08A:";
    lines[8] = engine_test::data_line(forged, 0, 138);
  });
  EXPECT_EQ(correct({"test.cor"}), 16);
  EXPECT_TRUE(still_missing().count(137));
  EXPECT_FALSE(still_missing().count(138));
  EXPECT_EQ(read_file("test.qmf").substr(138 * 62, 62), original.substr(138 * 62, 62));
}

TEST_F(CorrectorTest, UsesTheFirstFileWithAUsableTitle) {
  rewrite("test.cor", [](std::vector<std::string>& lines) { lines[1] = "QORVA corrupted title"; });
  output.clear();
  EXPECT_EQ(correct({"test.cor"}), 16);
  EXPECT_NE(output.find("\a\n'test.cor': invalid correction file. Break.\n"), std::string::npos);
  EXPECT_EQ(still_missing(), minus(missing, lines_in("test.c01")));

  // No usable title at all: nothing is touched and no report is written.
  rewrite("test.c01", [](std::vector<std::string>& lines) { lines[1] = "QORVA correction: /// 20000 08A"; });
  std::filesystem::remove("test.err");
  const std::string meta = read_file("test.qmf");
  output.clear();
  EXPECT_EQ(correct({"test.cor"}), 7);
  EXPECT_NE(output.find("no usable correction file"), std::string::npos);
  EXPECT_EQ(read_file("test.qmf"), meta);
  EXPECT_FALSE(exists("test.err"));
}

}  // namespace
}  // namespace engine
