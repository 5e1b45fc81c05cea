/*
 * Checks how the index of missing lines is stored behind a metafile's data and how the error
 * report is made from it. Tests fill an m_index from runs of line numbers, write it at the offset
 * given by its length, and then read it back or turn it into a report. Byte strings built by hand
 * stand beside the round trips, so an error that writer and reader share would still show. The
 * file's last four bytes repeat the offset where the index starts, and the reader finds it from
 * there. The shared output, keys and writing carry messages, answers to questions and report
 * settings between test and engine.
 */
#include "engine/metafile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/checksum_line.h"
#include "engine/operations.h"
#include "engine/run_state.h"
#include "support.h"

namespace {

using engine::m_index;

struct LineRun {
  std::uint32_t first, end;
};

// Marks each line of the runs in the bitmap and keeps lines_left in step by adding the run
// lengths. Runs must not overlap, or a line would be counted twice. The names are copied with
// strcpy and have to fit their arrays.
std::unique_ptr<m_index> make_index(const char* filename, std::uint16_t splitsize,
                                    std::uint32_t length, const std::vector<LineRun>& runs) {
  auto index = std::make_unique<m_index>();
  index->clear();
  std::strcpy(index->filename, filename);
  std::strcpy(index->full_name, filename);
  index->splitsize = splitsize;
  index->length = length;
  index->timestamp = 0x56B16DAA;
  for (const LineRun& r : runs) {
    for (std::uint32_t g = r.first; g < r.end; ++g) index->set_missing(g);
    index->lines_left += static_cast<std::int32_t>(r.end - r.first);
  }
  return index;
}

// Least significant byte first, whatever the host's order: 0x56B16DAA becomes AA 6D B1 56.
std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

class MetafileTest : public engine_test::EngineTest {
 protected:
  void write_index_to(const std::string& name, const m_index& index) {
    // The mode r+b keeps the data in front of the index, where wb would empty the file; it also
    // requires that the file exists.
    std::FILE* f = std::fopen(name.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    engine::write_index(f, index, 0);
    std::fclose(f);
  }
  int read_index_from(const std::string& name, m_index& index) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    const int result = engine::read_index(f, index);
    std::fclose(f);
    return result;
  }
  // The report as w_index_err writes it for index, line ends removed.
  std::vector<std::string> report_of(const m_index& index) {
    // The report is named after the part of filename before its first dot, so t.zip gives t.err.
    const std::string name = std::string(index.filename).substr(0, std::strcspn(index.filename, ".")) + ".err";
    std::filesystem::remove(name);  // an earlier case's report would be asked about
    const engine::RunScope scope(writing);
    EXPECT_EQ(engine::w_index_err(index, 1), 0);
    EXPECT_EQ(engine::crc_file(name.c_str(), "QORVA error", "00\n", 1), 0);
    return read_lines(name);
  }
};

TEST_F(MetafileTest, IndexInfoIsLaidOutByteForByteAndCutsTheFile) {
  write_file("test.qmf", std::string(1100, 'x'));  // longer than data and index
  auto index = make_index("test.zip", 0x8A, 1000, {{5, 6}, {16, 18}});
  write_index_to("test.qmf", *index);
  // The explicit length 2 keeps the zero byte of the splitsize, at which a plain C string would
  // end.
  const std::string expected = std::string("QORVA-index\n") + "test.zip\n" + "test.zip\n" +
                               le32(0x56B16DAA) + std::string("\x8A\x00", 2) + le32(3) + le32(5) +
                               le32(6) + le32(16) + le32(18) + le32(0xFFFFFFFF) + le32(1000);
  EXPECT_EQ(read_file("test.qmf"), std::string(1000, 'x') + expected);
}

TEST_F(MetafileTest, RunsComeBackExactlyAndAShorterRewriteLeavesNoTrace) {
  // The runs touch both ends of the bitmap, adjoin each other at 16, and cross 32768 and 65536,
  // where 16-bit line numbers would fail. The last end, 130560, is 255 parts of 512 lines.
  const std::vector<LineRun> runs = {{0, 1},       {15, 16},     {16, 48},      {50, 97},
                                 {32767, 32769}, {65535, 65600}, {130000, 130560}};
  auto index = make_index("big.bin", 512, 8094720, runs);
  write_file("big.qmf", "");
  std::filesystem::resize_file("big.qmf", 8094720);  // the data area, sparse
  write_index_to("big.qmf", *index);
  auto back = std::make_unique<m_index>();
  ASSERT_EQ(read_index_from("big.qmf", *back), 0);
  // Bitmaps are compared instead of runs, because {15, 16} and {16, 48} describe the same lines as
  // a single run {15, 48}.
  EXPECT_EQ(std::memcmp(back->lines_ok, index->lines_ok, sizeof index->lines_ok), 0);
  EXPECT_EQ(back->lines_left, index->lines_left);
  EXPECT_EQ(back->splitsize, 512);
  EXPECT_EQ(back->length, 8094720u);
  EXPECT_EQ(back->timestamp, 0x56B16DAAu);
  EXPECT_STREQ(back->filename, "big.bin");

  auto fewer = make_index("big.bin", 512, 100, {{1, 2}});
  write_index_to("big.qmf", *fewer);
  const std::string bytes = read_file("big.qmf");
  // 100 data bytes, the marker, two names of 8 bytes with their line ends, then timestamp,
  // splitsize and count (4 + 2 + 4), one pair, and finally the end mark with the offset: 154
  // bytes.
  EXPECT_EQ(bytes.size(), 100 + 12 + 8 + 8 + 10 + 8 + 8u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(100));
  ASSERT_EQ(read_index_from("big.qmf", *back), 0);
  EXPECT_EQ(back->lines_left, 1);
  EXPECT_TRUE(back->missing(1));
  EXPECT_FALSE(back->missing(0));
}

TEST_F(MetafileTest, DamagedIndexInfoIsRefusedWithoutTouchingMemoryOutsideTheBitmap) {
  const std::string head = std::string(10, 'd') + "QORVA-index\nx.bin\nx.bin\n" + le32(0);
  // Index info at offset 10 behind 10 data bytes, which make a single line, with a count of 1.
  // Only the run {0, 1} fits these figures; each case departs from them through runs, splitsize,
  // length or an edit of the bytes.
  auto info = [&](std::uint16_t splitsize, const std::string& runs, std::uint32_t length = 10) {
    return head + std::string(reinterpret_cast<const char*>(&splitsize), 2) + le32(1) + runs +
           le32(0xFFFFFFFF) + le32(length);
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // In the case that ends inside the runs, the closing 10 is still a valid offset, so the index is
  // found; read as runs, the bytes give the pair 1, 10 and then stop without an end mark.
  const Case cases[] = {
      {"too short", "ab"},
      {"offset points elsewhere", std::string(10, 'd') + "QORVA-index\n" + le32(3)},
      {"offset beyond the file", std::string(20, 'd') + le32(5000)},
      {"other marker", info(4, "").replace(10, 5, "QORVB")},
      {"splitsize 0", info(0, le32(1) + le32(2))},
      {"run beyond the bitmap", info(4, le32(130559) + le32(130561))},
      {"run far beyond the bitmap", info(4, le32(0x7FFFFFF0) + le32(0x7FFFFFFF))},
      {"runs out of order", info(4, le32(20) + le32(30) + le32(5) + le32(6))},
      {"overlapping runs", info(4, le32(20) + le32(30) + le32(25) + le32(40))},
      {"empty run", info(4, le32(9) + le32(9))},
      {"ends inside the runs", (head + std::string("\x04\x00", 2) + le32(1) + le32(1)).append(le32(10))},
      // A length other than its own offset would have the next write or cut
      // grow the metafile (or a "corrected" output) to 4 GB.
      {"length beyond its offset", info(4, le32(0) + le32(1), 0xFFFFFFF0)},
      {"length before its offset", info(4, le32(0) + le32(1), 9)},
      {"run past the file's last line", info(4, le32(1) + le32(2))},
      {"count of missing lines other than the runs'", info(4, "")},
  };
  for (const Case& c : cases) {
    write_file("x.qmf", c.bytes);
    output.clear();
    auto index = std::make_unique<m_index>();
    EXPECT_EQ(read_index_from("x.qmf", *index), 1) << c.what;
    EXPECT_EQ(output, "\aNo index info found.\n") << c.what;
  }
  write_file("x.qmf", info(4, le32(0) + le32(1)));
  auto index = std::make_unique<m_index>();
  EXPECT_EQ(read_index_from("x.qmf", *index), 0) << "the well-formed variant is read";

  // Runs that overlap or are empty, in a file of 10 lines where the count
  // and every other figure agree with them.
  auto ten_lines = [](std::uint32_t lines_left, const std::string& runs) {
    return std::string(620, 'd') + "QORVA-index\nx.bin\nx.bin\n" + le32(0) + std::string("\x04\x00", 2) +
           le32(lines_left) + runs + le32(0xFFFFFFFF) + le32(620);
  };
  const Case agreeing[] = {
      {"overlapping runs", ten_lines(4, le32(2) + le32(4) + le32(3) + le32(5))},
      {"empty run", ten_lines(1, le32(0) + le32(1) + le32(5) + le32(5))},
  };
  for (const Case& c : agreeing) {
    write_file("x.qmf", c.bytes);
    EXPECT_EQ(read_index_from("x.qmf", *index), 1) << c.what;
  }
  // The last run ends at 10, exactly the number of lines, which is still allowed.
  write_file("x.qmf", ten_lines(3, le32(2) + le32(4) + le32(9) + le32(10)));
  EXPECT_EQ(read_index_from("x.qmf", *index), 0) << "the well-formed variant is read";
}

// No set holds more than 255 x 512 x 62 bytes: index info that claims a
// longer file is refused even where its offset agrees.
TEST_F(MetafileTest, LengthBeyondTheLargestSetIsRefused) {
  // The first length is the limit itself and must be read; one byte more must be refused. Each
  // file is resized to its length first, so the offset agrees in both cases.
  for (std::uint32_t length : {8094720u, 8094721u}) {
    write_file("l.qmf", "");
    std::filesystem::resize_file("l.qmf", length);
    auto index = make_index("l.bin", 512, length, {{0, 1}});
    write_index_to("l.qmf", *index);
    output.clear();
    auto back = std::make_unique<m_index>();
    EXPECT_EQ(read_index_from("l.qmf", *back), length > 8094720 ? 1 : 0) << length;
  }
}

TEST_F(MetafileTest, ErrorReportListsMissingLinesByPartAndLine) {
  struct Case {
    const char* what;
    std::uint16_t splitsize;
    std::vector<LineRun> runs;
    std::vector<std::string> list;  // the report's lines after the title
  };
  const std::string row18 = "000 001 002 003 004 005 006 007 008 009 00A 00B 00C 00D 00E 00F 010 011";
  const Case cases[] = {
      {"nothing missing", 4, {}, {"FFF"}},
      {"run across a part boundary", 4, {{2, 6}}, {"01", "002 003 FFF", "02", "000 001 FFF"}},
      {"a row of 18", 100, {{0, 18}}, {"01", row18, "FFF"}},
      {"19 numbers", 100, {{0, 19}}, {"01", row18, "012 FFF"}},
      {"line numbers above 65535", 512, {{65536, 65537}, {130559, 130560}},
       {"81", "000 FFF", "FF", "1FF FFF"}},
  };
  for (const Case& c : cases) {
    auto index = make_index("t.zip", c.splitsize, 7000, c.runs);
    char title[64];
    std::snprintf(title, sizeof title, "QORVA error report: T.ZIP %03X 7000", c.splitsize);
    std::vector<std::string> expected = {" go_text. T.ERR", title};
    expected.insert(expected.end(), c.list.begin(), c.list.end());
    const std::vector<std::string> report = report_of(*index);
    // Guards the end() - 4 below, which would point before the start of a shorter report. The last
    // four lines are checked one by one because the CRC differs from case to case.
    ASSERT_GE(report.size(), 4u) << c.what;
    std::vector<std::string> head(report.begin(), report.end() - 4);
    EXPECT_EQ(head, expected) << c.what;
    EXPECT_EQ(report[report.size() - 4], "[56B16DAA]") << c.what;
    EXPECT_EQ(report[report.size() - 3], "00");
    EXPECT_EQ(report[report.size() - 2].substr(0, 4), "CRC ");
    EXPECT_EQ(report.back(), " stop_text.");
  }
}

TEST_F(MetafileTest, ReportTitleNamesALongNameAndEndsWithTheEndText) {
  auto index = make_index("t.zip", 4, 620, {{1, 2}});
  std::strcpy(index->full_name, "The long name.zip");
  // Has to be set before report_of, which opens its RunScope on writing.
  writing.endstr = "73 de DB0ABC";
  const std::vector<std::string> report = report_of(*index);
  EXPECT_EQ(report[1], "QORVA error report: T.ZIP 004 /The long name.zip/ 620");
  EXPECT_EQ(report.back(), "73 de DB0ABC");
  // Reads the raw bytes, since report_of returns lines without their CR LF.
  EXPECT_EQ(read_file("t.err").substr(0, 17), " go_text. T.ERR\r\n");
}

TEST_F(MetafileTest, ReportWithFlag0AlsoRewritesTheMetafilesIndex) {
  write_file("t.qmf", std::string(620, '\0'));
  auto index = make_index("t.zip", 4, 620, {{1, 2}});
  ASSERT_EQ(engine::w_index_err(*index, 0), 0);
  auto back = std::make_unique<m_index>();
  ASSERT_EQ(read_index_from("t.qmf", *back), 0);
  EXPECT_TRUE(back->missing(1));
  EXPECT_TRUE(exists("t.err"));
}

TEST_F(MetafileTest, ReportFailuresAreReportedNotFatal) {
  auto index = make_index("t.zip", 4, 620, {{1, 2}});
  EXPECT_EQ(engine::w_index_err(*index, 0), 2) << "no metafile t.qmf";
  EXPECT_NE(output.find("'t.qmf': Can't open. Break."), std::string::npos);
  std::filesystem::create_directory("t.err");
  output.clear();
  // The answer gets past the overwrite question, so the failure comes from creating the file where
  // a directory stands.
  keys = "y";  // overwrite it
  EXPECT_EQ(engine::w_index_err(*index, 1), 2) << "t.err cannot be created";
  EXPECT_NE(output.find("'t.err': Can't open. Break."), std::string::npos);
  // Nothing is left of this name once its directory part is dropped, so no report can be named.
  auto unnamed = make_index("../", 4, 620, {});
  EXPECT_EQ(engine::w_index_err(*unnamed, 1), 2);
}

TEST_F(MetafileTest, ReportNamesFromIndexInfoStayInTheCurrentDirectory) {
  // Working one level down keeps the parent directory observable: a report that followed the
  // stored path upwards would land outside sub.
  std::filesystem::create_directory("sub");
  std::filesystem::current_path("sub");
  auto index = make_index("../../t.zip", 4, 620, {{1, 2}});
  EXPECT_EQ(engine::w_index_err(*index, 1), 0);
  EXPECT_TRUE(exists("t.err"));
  EXPECT_FALSE(exists("../t.err"));
  std::filesystem::current_path("..");
}

TEST_F(MetafileTest, MakeNewErrRecreatesTheReportFromTheMetafile) {
  write_file("t.qmf", std::string(620, '\0'));
  auto index = make_index("t.zip", 4, 620, {{1, 3}, {7, 8}});
  ASSERT_EQ(engine::w_index_err(*index, 0), 0);
  const std::string first = read_file("t.err");
  // With the old report gone, a match below can only come from a newly written one, and no
  // overwrite question gets into the output.
  std::filesystem::remove("t.err");
  const std::string metafile = read_file("t.qmf");
  output.clear();
  EXPECT_EQ(report({"t.qmf"}), 0);
  EXPECT_EQ(read_file("t.err"), first);
  // Recreating a report must only read the metafile, unlike w_index_err with flag 0, which
  // rewrites its index.
  EXPECT_EQ(read_file("t.qmf"), metafile);
  EXPECT_EQ(output,
            "-----------------------\nRecreating error report\n-----------------------\n\n"
            "Error report has been recreated from 't.qmf'.\n");

  output.clear();
  EXPECT_EQ(report({"none.qmf"}), 2);
  EXPECT_NE(output.find("\a\n'none.qmf': Can't open. Break.\n"), std::string::npos);
  // Opens but holds no index, which gives result 7, where a file that cannot be opened gives 2.
  write_file("plain.qmf", "no index here");
  output.clear();
  EXPECT_EQ(report({"plain.qmf"}), 7);
  EXPECT_NE(output.find("\aNo index info found.\n\aInvalid index info.\n"), std::string::npos);
}

}  // namespace
