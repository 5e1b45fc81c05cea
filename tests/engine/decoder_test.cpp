/*
 * Decodes small part sets written to the current directory and checks the result code, the printed
 * text and the files left behind. The fixture encodes 620 bytes into three parts; a test keeps or
 * spoils that set in memory, decode() writes it out and starts the decoder at part 1, and the
 * decoder finds the other parts by name. A complete decode gives 0, the output file and no
 * metafile. Lines beyond repair give 11, a metafile with the data so far and an error report.
 * Files stay on disk between passes, so a loop that reuses a name removes the earlier ones first.
 */
#include "engine/decoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "engine/checksum_line.h"
#include "engine/code.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/metafile.h"
#include "part_fixtures.h"
#include "support.h"

namespace {

using fixtures::part_set;

// 2023-05-17 13:45:20, DOS packed.
constexpr std::uint32_t kStamp = (43u << 25) | (5u << 21) | (17u << 16) | (13u << 11) | (45u << 5) | 10u;

using fixtures::damaged;
using fixtures::framed;
using fixtures::Fault;

// Passes n for both line counts of the header, the part's own and that of a full part, which are
// equal for any part but a shorter last one. Takes unchecked values, so that a test can build
// headers the decoder has to refuse.
std::string header(int part, int parts, const char* name, long length, int n) {
  char line[engine::kLineBuffer];
  engine::format_header_line(line, part, parts, name, length, n, n);
  return line;
}

// Holds the input bytes and their encoded set. Tests change set in place when they decode once,
// and copy it when they loop, so that damage from one pass does not reach the next.
class DecoderTest : public engine_test::EngineTest {
 protected:
  // 620 bytes, 4 lines per part: parts of 4, 4 and 2 lines.
  void SetUp() override {
    EngineTest::SetUp();
    data = fixtures::random_bytes(620, 1);
    // The header carries the name in capitals, while the tests look for the decoded file as d.bin.
    // The base "d" names the part files, d.p01 to d.p03.
    set = fixtures::encode_set(data, 4, "d", "D.BIN", kStamp);
  }
  void write_set(const part_set& s) {
    // Part numbers start at 1 and the vector at 0, hence p <= size. An empty set writes nothing,
    // which the "no part files" case relies on.
    for (std::size_t p = 1; p <= s.parts.size(); ++p) write_file(s.file_name(p), s.text(p));
  }
  int decode(const part_set& s, int flag = 0) {
    write_set(s);
    return engine::decode_file(s.file_name(1).c_str(), flag);
  }
  static std::int64_t mtime(const std::string& name) {
    // Zeroed first, so that a failed stat gives time 0 and a failing comparison instead of an
    // indeterminate value.
    struct stat info {};
    stat(name.c_str(), &info);
    return info.st_mtime;
  }
  // The last status row the decoder printed.
  std::string last_row() const {
    const std::size_t end = output.rfind('\r');
    const std::size_t start = output.rfind('\r', end - 1);
    return output.substr(start + 1, end - start - 1);
  }
  // Builds the status row exactly as printed, padding included, so that tests can search output
  // for it. A changed column width in the decoder has to be matched here.
  static std::string row(const char* name, int part, int parts, long errors, long rebuilt,
                         const char* status) {
    char text[100];
    std::snprintf(text, sizeof text, "%-12s %3d %3d %6ld  %6ld   %-30s", name, part, parts, errors,
                  rebuilt, status);
    return text;
  }

  // A metafile of an earlier, incomplete decode of d.bin: its data with
  // line 3 missing, and its index info.
  static void write_earlier_metafile(const std::string& name) {
    auto index = std::make_unique<engine::m_index>();
    index->clear();
    std::snprintf(index->filename, sizeof index->filename, "d.bin");
    index->length = 620;
    index->splitsize = 4;
    // The missing bit and lines_left have to agree: one bit set, one line left.
    index->set_missing(3);
    index->lines_left = 1;
    // The 620 data bytes go first, because the index info is added to an existing metafile. "r+b"
    // below opens it without cutting it back to nothing.
    write_file(name, std::string(620, '\0'));
    std::FILE* meta = std::fopen(name.c_str(), "r+b");
    engine::write_index(meta, *index, 0);
    std::fclose(meta);
  }

  std::string data;
  part_set set;
};

TEST_F(DecoderTest, RoundTripsEverySizeAndBlockSize) {
  struct Case {
    std::size_t size;
    int lines_per_part;
  };
  // Sizes lie on both sides of the limits: 62 bytes fill a line, so 63 need a second one. With 138
  // lines a part, 8556 bytes (138 * 62) fit one part and 8557 need two. 31744 is 512 * 62, the
  // largest part. 100000 bytes make 1613 lines, which at 7 a part give 231 parts, still under the
  // limit of 255.
  const Case cases[] = {{1, 1},       {61, 512},    {62, 1},      {63, 1},      {124, 2},
                        {8556, 138},  {8557, 138},  {31744, 512}, {100000, 138}, {100000, 7},
                        {8557, 1}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string base = "f" + std::to_string(i++);
    // i has already been incremented here, so f0 uses seed 1, and each case gets its own bytes.
    const std::string bytes = fixtures::random_bytes(c.size, i);
    const part_set s = fixtures::encode_set(bytes, c.lines_per_part, base, engine::to_upper(base) + ".DAT", kStamp);
    ASSERT_EQ(decode(s), 0) << c.size << " bytes, " << c.lines_per_part << " lines per part\n" << output;
    EXPECT_EQ(read_file(base + ".dat"), bytes) << c.size;
    EXPECT_EQ(mtime(base + ".dat"), engine::unix_time_from_dos(kStamp));
    // The metafile is only a working file; after a complete decode none may remain.
    EXPECT_FALSE(exists(base + ".qmf"));
  }
  EXPECT_NE(output.find("\nDecoding successful! 'f0.dat', 1 bytes.\n"), std::string::npos);
}

TEST_F(DecoderTest, IgnoresMailboxTextAndAcceptsEveryLineEnd) {
  const char* const line_ends[] = {"\r\n", "\r", "\n"};
  for (const char* end : line_ends) {
    for (std::size_t p = 1; p <= set.parts.size(); ++p) {
      // These lines end in "\r\n" whatever end is under test, so two of the three passes mix line
      // ends within one file.
      std::string text = "From: DB0XYZ\r\nSubject: d.bin part\r\n\r\n";
      for (const std::string& line : set.parts[p - 1]) text += line + end;
      // This starts like a header but follows the stop line, so it must not open another part.
      text += std::string(" go_qv. text after the stop line") + end + "/EX" + end;
      write_file(set.file_name(p), text);
    }
    // The bare base name is enough: the decoder finds d.p01 from "d".
    ASSERT_EQ(engine::decode_file("d", 0), 0) << output;
    EXPECT_EQ(read_file("d.bin"), data);
    std::filesystem::remove("d.bin");
  }
}

TEST_F(DecoderTest, RepairsOneFaultInAnyDataHeaderOrStopLine) {
  struct Case {
    int part;
    int line;  // 0 header, 1.. data lines, last the stop line
    // Only rebuilt data lines are counted. A repaired header or stop line leaves this at 0.
    long rebuilt;
  };
  // A data line's own check covers positions 0 to 66, a framed line's check
  // character 0 to 66 as well; faults further right do not stop decoding.
  const Case cases[] = {{2, 2, 1}, {2, 0, 0}, {1, 5, 0}, {3, 2, 1}, {3, 3, 0}};
  for (const Case& c : cases) {
    for (Fault kind : {Fault::kChanged, Fault::kLost, Fault::kDoubled}) {
      for (int pos : {0, 3, 30, 65}) {
        part_set s = set;
        // The part index is shifted by one but the line index is not, since element 0 is the
        // header. In part 1, with four data lines, index 5 is therefore the stop line; in part 3,
        // with two, it is index 3.
        std::string& line = s.parts[c.part - 1][c.line];
        line = damaged(line, kind, pos);
        output.clear();
        ASSERT_EQ(decode(s), 0) << c.part << ":" << c.line << " fault " << static_cast<int>(kind) << " at " << pos << output;
        EXPECT_EQ(read_file("d.bin"), data);
        EXPECT_EQ(mtime("d.bin"), engine::unix_time_from_dos(kStamp));
        // The counts run on through the set: a line rebuilt in part 2 still shows in the row of
        // part 3. The error count has to be 0, as one fault is within what the checks can repair.
        EXPECT_NE(output.find(row("d.p03", 3, 3, 0, c.rebuilt, "done...")), std::string::npos)
            << output;
        std::filesystem::remove("d.bin");
      }
    }
  }
}

TEST_F(DecoderTest, LinesBeyondRepairAreZeroFilledIndexedAndReported) {
  // Two faults in part 2 line 1 (global line 5) and in the file's last line.
  for (auto [part, line] : {std::pair{2, 2}, std::pair{3, 2}})
    set.parts[part - 1][line] = damaged(damaged(set.parts[part - 1][line], Fault::kChanged, 3), Fault::kChanged, 40);
  // 11 means that the set was read to its end but lines are missing.
  ASSERT_EQ(decode(set), 11) << output;

  std::string expected = data;
  expected.replace(5 * 62, 62, 62, '\0');
  expected.replace(9 * 62, 62, 62, '\0');
  const std::string meta = read_file("d.qmf");
  // The metafile starts with the file's data at its final offsets; the index info follows, so only
  // the first 620 bytes are compared.
  EXPECT_EQ(meta.substr(0, 620), expected);

  engine::m_index index{};
  std::FILE* f = std::fopen("d.qmf", "rb");
  ASSERT_EQ(engine::read_index(f, index), 0);
  std::fclose(f);
  EXPECT_STREQ(index.filename, "d.bin");
  EXPECT_EQ(index.length, 620u);
  EXPECT_EQ(index.timestamp, kStamp);
  EXPECT_EQ(index.splitsize, 4);
  EXPECT_EQ(index.lines_left, 2);
  // Runs past the ten real lines to 11, so that a bit set beyond the end of the file is noticed
  // too.
  for (std::uint32_t g = 0; g < 12; ++g) EXPECT_EQ(index.missing(g), g == 5 || g == 9) << g;

  const std::vector<std::string> report = read_lines("d.err");
  ASSERT_EQ(report.size(), 10u);
  const std::vector<std::string> head(report.begin(), report.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::string>{" go_text. D.ERR", "QORVA error report: D.BIN 004 620",
                                            "02", "001 FFF", "03", "001 FFF", "[56B16DAA]", "00"}));
  EXPECT_EQ(report[9], " stop_text.");
  EXPECT_EQ(engine::crc_file("d.err", "QORVA error", "00\n", 1), 0);
  EXPECT_NE(output.find("\nDecoding of 'd.bin' not successful.\n"), std::string::npos);
  EXPECT_NE(output.find(row("d.p03", 3, 3, 2, 0, "done...")), std::string::npos);
}

TEST_F(DecoderTest, WarnsWhenMoreThanATenthOfTheLinesIsMissing) {
  const std::string bytes = fixtures::random_bytes(6200, 5);  // 100 lines
  // 10 of 100 lines is exactly a tenth and must not warn; 11 is the first count that does.
  for (int missing : {10, 11}) {
    part_set s = fixtures::encode_set(bytes, 100, "w" + std::to_string(missing), "W.BIN", kStamp);
    // Starts behind the header, which has to stay for the part to be recognised.
    s.parts[0].erase(s.parts[0].begin() + 1, s.parts[0].begin() + 1 + missing);
    output.clear();
    ASSERT_EQ(decode(s), 11);
    const std::string warning =
        "\nWARNING:\n========\n"
        "More than 10% of all lines are corrupted! Are you sure, your communications\n"
        "programm is set correctly to handle QORVA files (character conversion ect..)?\n"
        "Maybe you didn't get parts of the files because of link failures?\n"
        "Of course, the cause may lie with the originating source...\n\n";
    // Checks both directions at once: the text must be there for 11 missing lines and absent for
    // 10.
    EXPECT_EQ(missing == 11, output.find(warning) != std::string::npos) << output;
    std::filesystem::remove("w.err");
    std::filesystem::remove("w.qmf");
  }
}

TEST_F(DecoderTest, CorrectionPendingSuppressesTheAdvice) {
  set.parts[1].erase(set.parts[1].begin() + 1);
  // Flag 1 silences only the closing advice. The result is still 11, so a caller can tell that
  // lines are missing.
  ASSERT_EQ(decode(set, 1), 11);
  EXPECT_EQ(output.find("not successful"), std::string::npos);
}

TEST_F(DecoderTest, RepeatedOutOfOrderAndOutOfRangeLinesAreDropped) {
  // A reference, so the reordering below changes the set itself. The braced list copies its
  // strings before the assignment replaces the vector, so reading p1 on both sides is fine.
  std::vector<std::string>& p1 = set.parts[0];
  // Part 1 arrives as lines 0, 1, 1, 3, 2: line 2 comes too late.
  p1 = {p1[0], p1[1], p1[2], p1[2], p1[4], p1[3], p1[5]};
  // Part 3 has two lines (0 and 1); a valid line 2 would lengthen the file.
  set.parts[2].insert(set.parts[2].end() - 1, fixtures::data_line(9, 2).substr(0, 69));
  ASSERT_EQ(decode(set), 11);
  engine::m_index index{};
  std::FILE* f = std::fopen("d.qmf", "rb");
  ASSERT_EQ(engine::read_index(f, index), 0);
  std::fclose(f);
  EXPECT_EQ(index.lines_left, 1);
  EXPECT_TRUE(index.missing(2));
  std::string expected = data;
  expected.replace(2 * 62, 62, 62, '\0');
  EXPECT_EQ(read_file("d.qmf").substr(0, 620), expected);
}

TEST_F(DecoderTest, PartWithoutDataLinesIsAllMissing) {
  set.parts[1] = {set.parts[1].front()};  // the header alone, no stop line
  ASSERT_EQ(decode(set), 11);
  const std::vector<std::string> report = read_lines("d.err");
  EXPECT_EQ(report[2], "02");
  // All four lines of part 2 are listed, and below they are the zeros in bytes 248 to 495. The
  // missing stop line causes no failure of its own.
  EXPECT_EQ(report[3], "000 001 002 003 FFF");
  EXPECT_EQ(read_file("d.qmf").substr(4 * 62, 4 * 62), std::string(4 * 62, '\0'));
}

TEST_F(DecoderTest, TakesTheFileTimeFromTheFirstReadableStopLine) {
  // The packed seconds count in steps of two, so kStamp + 2 is four seconds later and kStamp + 3
  // six. The three stop lines can thus be told apart by the file time alone.
  const std::uint32_t stamps[] = {0, kStamp + 2, kStamp + 3};  // part 1 carries none
  for (int p = 1; p <= 3; ++p) {
    char stop[engine::kLineBuffer];
    engine::format_stop_line(stop, engine::to_upper(set.file_name(p)).c_str(), 3, stamps[p - 1]);
    set.parts[p - 1].back() = stop;
  }
  // A fault in " stop_qv" itself still lets the line be recognised.
  set.parts[1].back() = damaged(set.parts[1].back(), Fault::kChanged, 3);
  ASSERT_EQ(decode(set), 0) << output;
  // Part 1 has no time to give and part 2 is read after repair, so part 3, which differs, must not
  // replace it.
  EXPECT_EQ(mtime("d.bin"), engine::unix_time_from_dos(kStamp + 2));
}

TEST_F(DecoderTest, BrokenSetsFailAndLeaveNoMetafile) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture; whatever they change has to come in
    // as an argument.
    void (*spoil)(part_set&, DecoderTest&);
    int result;
    const char* message;
  };
  const Case cases[] = {
      {"no part files", [](part_set& s, DecoderTest&) { s.parts.clear(); }, 2,
       "\a\n'd.qvl/p01': Can't open. Break.\n"},
      {"part 2 missing", [](part_set& s, DecoderTest&) { s.parts.resize(1); }, 2,
       "\a\n'd.p02': Not found. Break.\n\nYou must have all parts to be able to decode!\n"},
      {"no start line", [](part_set& s, DecoderTest&) { s.parts[1].erase(s.parts[1].begin()); }, 3,
       "\a'd.p02': QORVA-startline not found. Break.\n"},
      {"wrong part", [](part_set& s, DecoderTest&) { std::swap(s.parts[1], s.parts[2]); }, 4,
       "\a'd.p02': File does not contain part 002. Break.\n"},
      {"other length", [](part_set& s, DecoderTest&) {
         char h[engine::kLineBuffer];
         // Only part 2 claims 621 bytes. The header is well formed by itself and fails because it
         // disagrees with part 1.
         engine::format_header_line(h, 2, 3, "D.BIN", 621, 4, 4);
         s.parts[1][0] = h;
       }, 5, "'d.p02': Header is corrupted. Can't continue.\n"},
      {"zero lines per part", [](part_set& s, DecoderTest&) { s.parts[0][0] = header(1, 3, "D.BIN", 620, 0); },
       5, "Header is corrupted"},
      {"no usable name", [](part_set& s, DecoderTest&) { s.parts[0][0] = header(1, 3, "../..", 620, 4); },
       5, "Header is corrupted"},
      {"negative length", [](part_set& s, DecoderTest&) { s.parts[0][0] = header(1, 3, "D.BIN", -620, 4); },
       5, "Header is corrupted"},
      {"length beyond the format", [](part_set& s, DecoderTest&) {
         // Far above what a set can hold: 255 parts of 512 lines of 62 bytes are 8094720 bytes.
         s.parts[0][0] = header(1, 3, "D.BIN", 999999999L, 4);
       }, 5, "Header is corrupted"},
      {"more than 512 lines per part", [](part_set& s, DecoderTest&) {
         // One more than the limit of 512 lines, while the length alone would be acceptable.
         s.parts[0][0] = header(1, 3, "D.BIN", 620, 513);
       }, 5, "Header is corrupted"},
      {"no parts", [](part_set& s, DecoderTest&) { s.parts[0][0] = header(1, 0, "D.BIN", 620, 4); },
       5, "Header is corrupted"},
      {"bit 8 stripped", [](part_set& s, DecoderTest&) {
         // Clears the top bit throughout part 2, as a 7 bit link would. Part 1 stays whole, so the
         // message has to name d.p02.
         for (std::string& line : s.parts[1])
           for (char& c : line) c = static_cast<char>(c & 0x7F);
       }, 9,
       "\a\n'd.p02':\nBit 8 has been stripped! Can't decode.\n"
       "Please check all settings of your terminal and tnc regarding 8 bit transfer.\n"
       "You will have to re-read 'd.p02' from the mailbox\nafter having corrected the settings.\n"},
  };
  for (const Case& c : cases) {
    part_set s = set;
    c.spoil(s, *this);
    // A case that writes fewer files would otherwise find those of the case before: "part 2
    // missing" needs d.p02 to be really gone.
    for (const char* name : {"d.p01", "d.p02", "d.p03"}) std::filesystem::remove(name);
    output.clear();
    write_set(s);
    EXPECT_EQ(engine::decode_file("d.p01", 0), c.result) << c.what << output;
    // Searches instead of comparing the whole output, as status text may come first and some cases
    // give only the start of the message.
    EXPECT_NE(output.find(c.message), std::string::npos) << c.what << output;
    EXPECT_FALSE(exists("d.qmf")) << c.what;
    EXPECT_FALSE(exists("d.bin")) << c.what;
  }
}

TEST_F(DecoderTest, ExtendedFilenameLineIsCheckedAndSkipped) {
  // Frames the header's 62 text characters again with '*' as the mark, and the extra name line
  // goes right behind it.
  set.parts[0][0] = framed(set.parts[0][0].substr(0, 62), '*');
  const std::string extended = framed("/a long name for d.bin/", '*');
  for (bool corrupt : {false, true}) {
    part_set s = set;
    // Two faults put the name line beyond repair. That costs only the long name: the decode still
    // gives 0 and uses the name from the header.
    s.parts[0].insert(s.parts[0].begin() + 1, corrupt ? damaged(damaged(extended, Fault::kChanged, 5), Fault::kChanged, 9) : extended);
    output.clear();
    ASSERT_EQ(decode(s), 0) << output;
    EXPECT_EQ(read_file("d.bin"), data);
    EXPECT_EQ(corrupt, output.find("\nExtended Filename corrupted. Using filename from header.\n") !=
                           std::string::npos);
    std::filesystem::remove("d.bin");
  }
}

TEST_F(DecoderTest, ReportThatCannotBeWrittenFailsButKeepsTheMetafile) {
  // A directory in the report's place cannot be opened for writing, even after the overwrite
  // question is answered with yes.
  std::filesystem::create_directory("d.err");
  keys = "y";  // overwrite it
  set.parts[1].erase(set.parts[1].begin() + 1);
  EXPECT_EQ(decode(set), 2);
  EXPECT_NE(output.find("\a\n'd.err': Can't open. Break.\n"), std::string::npos);
  auto index = std::make_unique<engine::m_index>();
  std::FILE* f = std::fopen("d.qmf", "rb");
  ASSERT_NE(f, nullptr);
  // The lost lines must still be on record after the failure, so the index info has to be complete
  // before the report is attempted.
  EXPECT_EQ(engine::read_index(f, *index), 0) << "qorva d.qmf can recreate the report";
  std::fclose(f);
}

// Only a metafile with index info, or one that another run is writing,
// blocks a decode; what an interrupted run left without index info is
// replaced after the overwrite question. Nothing but a regular file is ever
// replaced or written through.
TEST_F(DecoderTest, ExistingMetafileBlocksDecodingOnlyWhileItIsInUse) {
  int held = -1;
  struct Case {
    const char* what;
    // std::function, since some of these lambdas capture held or the fixture, which a plain
    // pointer could not.
    std::function<void()> plant;
    int result;
  } cases[] = {
      {"metafile with index info", [] { write_earlier_metafile("d.qmf"); }, 19},
      {"metafile another run is writing",
       [&] {
         write_file("d.qmf", "");
         held = open("d.qmf", O_RDONLY);
         // flock belongs to the open file, not to the process. The decoder opens d.qmf for itself,
         // so this lock stands in its way although both run in one process.
         flock(held, LOCK_EX);
       },
       19},
      {"left without index info", [&] { write_file("d.qmf", "earlier run"); keys = "y"; }, 0},
      {"dangling link", [] { std::filesystem::create_symlink("elsewhere.bin", "d.qmf"); }, 19},
      {"directory", [] { std::filesystem::create_directory("d.qmf"); }, 19},
  };
  for (const Case& c : cases) {
    c.plant();
    const std::string before = read_file("d.qmf");
    output.clear();
    EXPECT_EQ(decode(set), c.result) << c.what;
    if (c.result == 19) {
      EXPECT_EQ(output, "\aMetafile 'd.qmf' already exists.\n") << c.what;
      // symlink_status looks at the link itself. Following it would report the dangling link as
      // absent.
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status("d.qmf"))) << c.what;
      EXPECT_EQ(read_file("d.qmf"), before) << c.what;
      EXPECT_FALSE(exists("d.bin")) << c.what;
    } else {
      EXPECT_EQ(read_file("d.bin"), data) << c.what;
      EXPECT_FALSE(exists("d.qmf")) << c.what;
    }
    // A decoder that opened the planted link for writing would create its target.
    EXPECT_FALSE(exists("elsewhere.bin")) << c.what;
    std::filesystem::remove_all("d.qmf");
    std::filesystem::remove("d.bin");
    // Closing the descriptor also gives up the lock. -1 marks the cases that hold none.
    if (held >= 0) close(held);
    held = -1;
  }
}

// Sets saved in other letter cases are found as the DOS layer finds names:
// the exact name first, then one that differs only in case.
TEST_F(DecoderTest, FindsPartFilesAndMetafileInAnyLetterCase) {
  struct Case {
    const char* given;
    // Turns a part's name into the one used on disk. In the last case "d.p01" becomes "D" + ".p" +
    // "01", so the given "d.P01" differs from "D.p01" in both letters.
    std::string (*saved_as)(const std::string&);
  } cases[] = {
      {"D.P01", [](const std::string& name) { return engine::to_upper(name); }},
      {"d.p01", [](const std::string& name) { return engine::to_upper(name); }},
      {"d.P01", [](const std::string& name) { return "D" + name.substr(1, 2) + engine::to_upper(name.substr(3)); }},
  };
  for (const Case& c : cases) {
    for (std::size_t p = 1; p <= set.parts.size(); ++p) write_file(c.saved_as(set.file_name(p)), set.text(p));
    EXPECT_EQ(engine::decode_file(c.given, 0), 0) << c.given << output;
    EXPECT_EQ(read_file("d.bin"), data) << c.given;
    // Names that differ only in case can lie side by side, and an exact match wins, so files left
    // here would hide a failed search in the next case.
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove(entry.path());
  }
  // Ten lines a part hold all 620 bytes, which makes a single part with the extension qvl.
  const part_set single = fixtures::encode_set(data, 10, "d", "D.BIN", kStamp);
  write_file("D.Qvl", single.text(1));
  EXPECT_EQ(engine::decode_file("d", 0), 0) << output;
  EXPECT_EQ(read_file("d.bin"), data);

  write_earlier_metafile("D.QMF");
  output.clear();
  EXPECT_EQ(engine::decode_file("d", 0), 19);
  // The message shows the name as found on disk, not the one derived from "d".
  EXPECT_EQ(output, "\aMetafile 'D.QMF' already exists.\n");
}

TEST_F(DecoderTest, MoreThan255PartsStopAtPart256) {
  const std::string bytes = fixtures::random_bytes(300 * 62, 3);
  part_set s = fixtures::encode_set(bytes, 1, "m", "M.BIN", kStamp);
  // Keeps 256 of the 300 parts, one more than allowed, so that the decoder meets its limit and not
  // a missing file, which would give 2.
  s.parts.resize(256);
  ASSERT_EQ(decode(s), 8);
  EXPECT_NE(output.find("\a\nMore than 255 parts not allowed. Break.\n"), std::string::npos);
  EXPECT_FALSE(exists("m.qmf"));
}

TEST_F(DecoderTest, ReceivedNamesChooseNoDirectory) {
  std::filesystem::create_directory("sub");
  // Works one level down, so that a name starting with "../" would land in a directory the test
  // can look at.
  std::filesystem::current_path("sub");
  char h[engine::kLineBuffer];
  engine::format_header_line(h, 1, 1, "../X.BIN", 124, 2, 2);
  // 124 bytes are two lines, one part, which is what the replaced header claims. Only the name in
  // it differs.
  part_set s = fixtures::encode_set(data.substr(0, 124), 2, "d", "D.BIN", 0);
  s.parts[0][0] = h;
  ASSERT_EQ(decode(s), 0) << output;
  EXPECT_EQ(read_file("x.bin"), data.substr(0, 124));
  EXPECT_FALSE(exists("../x.bin"));
  std::filesystem::current_path("..");
}

TEST_F(DecoderTest, OriginalNamedLikeItsMetafileSurvives) {
  const part_set s = fixtures::encode_set(data, 4, "d", "D.QMF", kStamp);
  ASSERT_EQ(decode(s), 0) << output;
  // Compares the whole file: index info left behind the data would show here. Output and metafile
  // share the name d.qmf, so removing the metafile must not take the result with it.
  EXPECT_EQ(read_file("d.qmf"), data);
  EXPECT_EQ(mtime("d.qmf"), engine::unix_time_from_dos(kStamp));
}

// Received text may be anything: the decoder must end with one of its own
// results and create nothing but plain files in the current directory.
TEST_F(DecoderTest, HostileInputNeverCrashesNorEscapes) {
  // The hostile headers replace a first line together with its line end, so they need one of their
  // own.
  auto with_line_end = [](std::string line) { return line.append("\r\n"); };
  const std::string hostile_headers[] = {
      with_line_end(framed(" go_qv. 001 of 003 ../E.BIN 0000620 0100 004 (QORVA v2.0) ", '\xDB')),
      with_line_end(framed(" go_qv. 001 of -05 D.BIN 2147483647 0100 FFF (QORVA v2.0) ", '\xDB')),
      with_line_end(framed(" go_qv. -2147483648 of 001 /X 0000001 0040 001 (QORVA v2.0) ", '\xDB')),
      with_line_end(framed(" go_qv. 001 of 001 C:\\A\\B 0000062 0040 001 (QORVA v2.0) ", '*')),
  };
  const std::filesystem::path root = std::filesystem::current_path();
  std::filesystem::create_directory("work");
  std::filesystem::current_path("work");
  const std::filesystem::path here = std::filesystem::current_path();
  writing.noquery = true;
  // The fixed seed repeats the same edits on every run, so a failing round can be reproduced.
  std::mt19937 rng(77);
  // 19 is not among them: each round starts in an emptied directory, where no earlier metafile can
  // block the decode.
  const std::set<int> results = {0, 1, 2, 3, 4, 5, 8, 9, 11};
  for (int round = 0; round < 300; ++round) {
    for (const auto& entry : std::filesystem::directory_iterator(here)) std::filesystem::remove_all(entry);
    for (int p = 1; p <= 3; ++p) {
      std::string text = set.text(p);
      const int edits = 1 + rng() % 6;
      for (int e = 0; e < edits; ++e) {
        // The modulo needs a text that is not empty. The erase below takes at most size - 1
        // characters, so one is left at least.
        const std::size_t at = rng() % text.size();
        switch (rng() % 6) {
          case 0: text[at] = static_cast<char>(rng()); break;
          case 1: text.erase(at, std::min<std::size_t>(rng() % 200, text.size() - 1)); break;
          case 2: text.insert(at, rng() % 10000, static_cast<char>(rng())); break;
          case 3: text.insert(at, " go_qv. -1 of 99999999999 ../../A/B 99999999999999 0 FFFF x x \xB0\xB1\xB2*\n"); break;
          case 4: text.insert(at, 1, '\0'); break;
          // Without any '\n', find gives npos and npos + 1 wraps to 0: the header is then inserted
          // in front and nothing is replaced.
          case 5: text.replace(0, text.find('\n') + 1, hostile_headers[rng() % 4]); break;
        }
      }
      write_file(set.file_name(p), text);
    }
    output.clear();
    // Qualified, because the fixture's own decode() hides the base one and would write the
    // undamaged set again.
    const int result = EngineTest::decode({"d.p01"});
    EXPECT_TRUE(results.count(result)) << result << output;
    for (const auto& entry : std::filesystem::directory_iterator(here))
      EXPECT_TRUE(entry.is_regular_file()) << entry.path();
  }
  std::filesystem::current_path(root);
  // Names such as "../E.BIN" would surface here, one level above the working directory.
  for (const auto& entry : std::filesystem::directory_iterator(root))
    EXPECT_EQ(entry.path().filename(), "work") << "written outside the current directory";
}

}  // namespace
