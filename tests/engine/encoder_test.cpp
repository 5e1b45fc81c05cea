/*
 * Encodes files of chosen sizes and checks the part files, the result and the printed text.
 * read_part() takes a part file apart line by line and tests each line's checks on the way, and
 * expect_round_trip() joins the bytes of a set and compares them with the input. On success
 * encode() returns the number of parts, on failure an error code, and the two overlap: 1 may mean
 * one part or an error. Tests therefore also look at last.ok, and at last.parti for the part
 * count.
 */
#include "engine/encoder.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/code.h"
#include "engine/engine.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/run_state.h"
#include "support.h"

namespace engine {
namespace {

using engine_test::EngineTest;
using engine_test::ProgramEnd;

// The seed alone decides the bytes, so a failing size can be reproduced.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// One part file taken apart without the decoder: its frame and the bytes its
// data lines stand for.
struct ReadPart {
  std::vector<std::string> before, after;  // top text; bottom and end text
  std::string header, stop;
  std::vector<std::string> data;
  std::string bytes;
};

// Splits the lines at the header and the stop line, then checks what lies between. The checks are
// EXPECTs and go on after a failure, so callers also get parts that are damaged or incomplete.
ReadPart read_part(const std::vector<std::string>& lines) {
  ReadPart part;
  std::size_t i = 0;
  while (i < lines.size() && !is_header_line(lines[i].c_str())) part.before.push_back(lines[i++]);
  EXPECT_LT(i, lines.size()) << "no header";
  // EXPECT_LT does not leave the function, so without this return the next step would read past
  // the end.
  if (i == lines.size()) return part;
  part.header = lines[i++];
  for (; i < lines.size() && !is_stop_line(lines[i].c_str()); ++i) part.data.push_back(lines[i]);
  EXPECT_LT(i, lines.size()) << "no stop line";
  if (i == lines.size()) return part;
  part.stop = lines[i++];
  part.after.assign(lines.begin() + static_cast<long>(i), lines.end());
  for (std::size_t k = 0; k < part.data.size(); ++k) {
    const std::string& line = part.data[k];
    EXPECT_EQ(line.size(), static_cast<std::size_t>(kLineChars));
    int number = -1;
    EXPECT_TRUE(data_line_ok(line.c_str(), number));
    // Line numbers start again at 0 in each part.
    EXPECT_EQ(number, static_cast<int>(k));
    std::uint16_t stored;
    crc2(stored, line.c_str());
    // The stored value has 15 bits, so the top bit of the calculated one is masked off before
    // comparing.
    EXPECT_EQ(stored, line_crc_reverse(line.c_str(), 66) & 0x7FFF);
    unsigned char bytes[kLineBytes];
    decode_data_line(line.c_str(), bytes);
    part.bytes.append(reinterpret_cast<char*>(bytes), kLineBytes);
  }
  for (std::string* frame : {&part.header, &part.stop}) {
    EXPECT_EQ(frame->size(), static_cast<std::size_t>(kLineChars));
    char line[kLineBuffer];
    // mcrc works on a copy, so the strings kept in part stay as they were read.
    std::snprintf(line, sizeof line, "%s", frame->c_str());
    EXPECT_EQ(mcrc(line, 0), 1) << *frame;
  }
  return part;
}

class EncoderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Lets a test encode again over its own part files. The test of the overwrite question turns
    // this off.
    writing.noquery = true;
  }

  ReadPart part(const std::string& name) { return read_part(read_lines(name)); }

  // Reads every part of a set back and checks that together they are the input.
  void expect_round_trip(const std::string& base, int parts, const std::string& input) {
    std::string bytes;
    for (int k = 1; k <= parts; ++k) {
      ReadPart p = part(part_file_name(base, k, parts));
      header_fields fields;
      ASSERT_EQ(read_header(p.header.c_str(), fields), 10);
      EXPECT_EQ(fields.part, k);
      EXPECT_EQ(fields.parts, parts);
      // Each header gives the length of the whole file, not of its part.
      EXPECT_EQ(fields.length, static_cast<long>(input.size()));
      bytes += p.bytes;
    }
    ASSERT_GE(bytes.size(), input.size());
    EXPECT_EQ(bytes.substr(0, input.size()), input);
    // Whatever follows the input has to be zeros, and the next check keeps it shorter than one
    // line: 63 bytes are followed by 61 zeros.
    EXPECT_EQ(bytes.find_first_not_of('\0', input.size()), std::string::npos);
    EXPECT_LT(bytes.size() - input.size(), static_cast<std::size_t>(kLineBytes));
  }
};

TEST_F(EncoderTest, SixtyTwoBytesGiveOnePartWithOneLine) {
  write_file("name.ext", random_bytes(62, 1));
  EXPECT_EQ(encode({"name.ext", kDefaultBlocksize, 0}), 1);
  EXPECT_TRUE(last.ok);
  EXPECT_EQ(last.parti, 1);
  ReadPart p = part("name.qvl");
  // The hex field counts 64 for each data line, so one line gives 0040; the decimal length stays
  // 62.
  EXPECT_EQ(p.header.substr(0, 62), " go_qv. 001 of 001 NAME.EXT     0000062 0040 001 (QORVA v2.0) ");
  EXPECT_EQ(p.header.substr(62, 4), "\xB0\xB1\xB2\xDB");
  EXPECT_EQ(p.data.size(), 1u);
  EXPECT_EQ(p.stop.substr(0, 21), " stop_qv. (NAME.QVL) ");
  EXPECT_TRUE(p.before.empty());
  EXPECT_TRUE(p.after.empty());
  // Header, one data line and stop line, with nothing before or after them.
  EXPECT_EQ(read_file("name.qvl").size(), 3u * kDiskLine);
  EXPECT_EQ(output, "");
}

TEST_F(EncoderTest, SixtyThreeBytesGiveTwoLines) {
  std::string input = random_bytes(63, 2);
  write_file("name", input);
  EXPECT_EQ(encode({"name", kDefaultBlocksize, 0}), 1);
  ReadPart p = part("name.qvl");
  EXPECT_EQ(p.header.substr(0, 48), " go_qv. 001 of 001 NAME         0000063 0080 002");
  ASSERT_EQ(p.data.size(), 2u);
  EXPECT_EQ(p.bytes, input + std::string(61, '\0'));
}

TEST_F(EncoderTest, StopLineCarriesTheInputsTimestamp) {
  write_file("t.bin", "x");
  struct stat info;
  stat("t.bin", &info);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "[%X]", dos_time_from_unix(info.st_mtime));
  encode({"t.bin", kDefaultBlocksize, 0});
  // 18 is the length of " stop_qv. (T.QVL) ", the text in front of the stamp.
  EXPECT_EQ(part("t.qvl").stop.substr(0, 18 + std::strlen(stamp)), std::string(" stop_qv. (T.QVL) ") + stamp);
}

// Block sizes above 50000 may ask for a number of parts. For 50004 and 10000 bytes, 162 lines
// shared by four give 41 lines, or 2542 bytes. For 50007 and 620 bytes, ten lines shared by seven
// give two lines each, and five parts are enough.
TEST_F(EncoderTest, BlockSizeConversions) {
  const struct {
    std::int32_t blocksize;
    std::size_t length;
    int parts;
    // A multiple of 62 once the file is split: 30000 is rounded up to 484 lines, 30008 bytes. For
    // a whole file that fits in one part it is simply the length, as with 1000.
    std::int64_t converted;
    bool limited;
  } cases[] = {
      {kDefaultBlocksize, 20000, 3, 8556, false},
      {50004, 10000, 4, 2542, false},        // four parts wanted
      {50007, 620, 5, 124, false},           // seven wanted, five suffice
      {0, 40000, 2, 31744, true},            // whole file, but at most 512 lines
      {50000, 100000, 4, 31744, true},       // taken as a byte count
      {kMaxBlocksize, 40000, 2, 31744, false},
      {30000, 70000, 3, 30008, false},       // parts of whole lines only
      {0, 1000, 1, 1000, false},
      {100000 + 50000, 1000, 17, 62, false},  // more parts wanted than lines: one each
  };
  for (const auto& c : cases) {
    output.clear();
    EXPECT_EQ(part_blocksize(c.blocksize, static_cast<std::int64_t>(c.length)), c.converted)
        << c.blocksize << " of " << c.length;
    // The limit message must appear in exactly the cases marked as limited.
    EXPECT_EQ(output.empty(), !c.limited);
    std::string input = random_bytes(c.length, c.blocksize);
    write_file("in.dat", input);
    output.clear();
    EXPECT_EQ(encode({"in.dat", c.blocksize, 0}), c.parts);
    EXPECT_EQ(last.parti, c.parts);
    if (c.limited) {
      // 41 is the length of the message. The progress bar follows it when there are several parts,
      // so only the start is compared.
      EXPECT_EQ(output.substr(0, 41), "Blocksize limited to 512 lines per file.\n");
    }
    expect_round_trip("in", c.parts, input);
    // Removed so that the next case cannot pass on part files of this one.
    for (int k = 1; k <= c.parts; ++k) std::remove(part_file_name("in", k, c.parts).c_str());
  }
}

TEST_F(EncoderTest, LastPartHeaderGivesItsRealLineCount) {
  write_file("f.txt", random_bytes(20000, 3));
  EXPECT_EQ(encode({"f.txt", kDefaultBlocksize, 0}), 3);
  // First the part's own lines times 64, then the lines of a full part, both in hex. 138 lines
  // give 2280 and 08A; the last part has 323 - 2 * 138 = 47 lines, which gives 0BC0 but keeps 08A.
  const char* lines_fields[] = {"2280 08A", "2280 08A", "0BC0 08A"};
  const std::size_t counts[] = {138, 138, 47};
  for (int k = 1; k <= 3; ++k) {
    ReadPart p = part(part_file_name("f", k, 3));
    EXPECT_EQ(p.header.substr(40, 8), lines_fields[k - 1]);
    EXPECT_EQ(p.data.size(), counts[k - 1]);
    EXPECT_EQ(p.stop.substr(0, 22), " stop_qv. (F.P0" + std::to_string(k) + "/03) [");
  }

  write_file("four.dat", random_bytes(10000, 4));
  EXPECT_EQ(encode({"four.dat", 50004, 0}), 4);
  // 162 lines less three parts of 41 leave 39.
  EXPECT_EQ(part("four.p04").data.size(), 39u);
  EXPECT_EQ(part("four.p01").data.size(), 41u);
}

TEST_F(EncoderTest, ExactMultipleFillsEveryPart) {
  write_file("m.dat", random_bytes(3 * 10 * 62, 5));
  EXPECT_EQ(encode({"m.dat", 620, 0}), 3);
  EXPECT_EQ(part("m.p03").data.size(), 10u);
  write_file("m.dat", random_bytes(3 * 10 * 62 + 1, 5));
  // One byte more opens a fourth part, which holds a single line.
  EXPECT_EQ(encode({"m.dat", 620, 0}), 4);
  EXPECT_EQ(part("m.p04").data.size(), 1u);
}

TEST_F(EncoderTest, PartNumbersAboveNine) {
  std::string input = random_bytes(11 * 62, 6);
  write_file("eleven", input);
  EXPECT_EQ(encode({"eleven", 62, 0}), 11);
  // File names and stop lines number the parts in hex, the header in decimal: part ten is p0a and
  // 010.
  ReadPart p = part("eleven.p0a");
  EXPECT_EQ(p.header.substr(0, 18), " go_qv. 010 of 011");
  EXPECT_EQ(p.stop.substr(0, 27), " stop_qv. (ELEVEN.P0A/0B) [");
  expect_round_trip("eleven", 11, input);
}

TEST_F(EncoderTest, TooManyPartsWritesNothing) {
  // One byte beyond 255 full lines would need part 256.
  write_file("big", random_bytes(255 * 62 + 1, 7));
  // A value from an earlier run, to show that the failure replaces it with -1.
  last.parti = 5;
  EXPECT_EQ(encode({"big", 62, 0}), 8);
  EXPECT_EQ(last.parti, -1);
  EXPECT_FALSE(last.ok);
  EXPECT_FALSE(exists("big.p01"));
  EXPECT_EQ(output, "");
}

TEST_F(EncoderTest, SinglePartAskedFor) {
  std::string input = random_bytes(20000, 8);
  write_file("s.bin", input);
  // The result is the size of the whole set, although only one file is written.
  EXPECT_EQ(encode({"s.bin", kDefaultBlocksize, 2}), 3);
  EXPECT_TRUE(last.ok);
  EXPECT_FALSE(exists("s.p01"));
  EXPECT_FALSE(exists("s.p03"));
  EXPECT_EQ(part("s.p02").bytes, input.substr(8556, 8556));
  EXPECT_EQ(encode({"s.bin", kDefaultBlocksize, 3}), 3);
  // Part 3 has 2888 bytes of input in 47 lines, which hold 2914, so the fill is cut off before
  // comparing.
  EXPECT_EQ(part("s.p03").bytes.substr(0, 20000 - 2 * 8556), input.substr(2 * 8556));

  for (int asked : {4, -1}) {
    EXPECT_EQ(encode({"s.bin", kDefaultBlocksize, asked}), 1);
    EXPECT_FALSE(last.ok);
    // A part number outside 1 to 3 fails, but the part count is already known and stays reported.
    EXPECT_EQ(last.parti, 3);
  }
}

TEST_F(EncoderTest, PartAskedForAloneIsThePartOfTheWholeSet) {
  write_file("w.bin", random_bytes(70000, 14));
  // 30000 is rounded up to 30008, so part 2 has to start at byte 30008. An offset taken from the
  // size asked for would start it eight bytes early.
  for (std::int32_t blocksize : {kDefaultBlocksize, 30000}) {  // 30000: not whole lines
    const int parts = encode({"w.bin", blocksize, 0});
    std::vector<std::string> whole;
    for (int k = 1; k <= parts; ++k) whole.push_back(read_file(part_file_name("w", k, parts)));
    for (int k = 1; k <= parts; ++k) {
      std::remove(part_file_name("w", k, parts).c_str());
      EXPECT_EQ(encode({"w.bin", blocksize, k}), parts);
      EXPECT_EQ(read_file(part_file_name("w", k, parts)), whole[k - 1]) << blocksize << " part " << k;
    }
  }
}

TEST_F(EncoderTest, ProgressBarGrowsPartByPart) {
  write_file("p.dat", random_bytes(20000, 9));
  encode({"p.dat", kDefaultBlocksize, 0});
  // 74 cells of ten tenths shared out: 246 tenths a part.
  EXPECT_EQ(output, std::string(24, '\xB2') + "\r" + std::string(49, '\xB2') + "\r" + std::string(73, '\xB2') + "\r");
  output.clear();
  // With statoSCELTA set the bar is not printed, while the same three parts are still written.
  encode({.file = "p.dat", .statoSCELTA = true});
  EXPECT_EQ(output, "");
  EXPECT_TRUE(exists("p.p03"));
}

TEST_F(EncoderTest, TopBottomAndEndTexts) {
  // Small letters give decimal numbers and names in lower case, capitals give hex numbers and
  // names in upper case. "%%" becomes "%" and the unknown "%x" is kept, so "%%%x" turns into
  // "%%x". The section marks count in either case.
  write_file("tb.txt", "@@TOP\nPart %p of %q: %n\n@@bottom\n%O (%P/%Q) %%%x %N %o\n");
  write_file("name.ext", random_bytes(11 * 62, 10));
  writing.endstr = "73 de ZOQ";
  EXPECT_EQ(encode({"name.ext", 62, 2, "tb.txt"}), 11);
  ReadPart p = part("name.p02");
  EXPECT_EQ(p.before, (std::vector<std::string>{"Part 2 of 11: name.p02"}));
  // The end text comes last, behind the bottom text of the template.
  EXPECT_EQ(p.after, (std::vector<std::string>{"NAME.EXT (02/0B) %%x NAME.P02 name.ext", "73 de ZOQ"}));
}

TEST_F(EncoderTest, MissingTemplateLeavesTheTextsEmpty) {
  write_file("a.bin", "abc");
  EXPECT_EQ(encode({"a.bin", kDefaultBlocksize, 0, "absent.tb"}), 1);
  EXPECT_EQ(output, "\a\n'absent.tb': Can't open. Break.\n");
  // A template that cannot be opened is reported but does not stop the encode: header, data and
  // stop line are there.
  EXPECT_EQ(read_lines("a.qvl").size(), 3u);
}

TEST_F(EncoderTest, InputsThatGiveNoParts) {
  // Compared again at the end, so that an early return that leaves a file open is noticed.
  const int files_before = open_files();
  mkdir("dir.bin", 0755);
  write_file("empty.bin", "");
  write_file("+++.txt", "abc");
  write_file("ok.bin", "abc");
  const struct {
    const char* name;
    std::int32_t blocksize;
    int result;
    const char* message;
  } cases[] = {
      {"absent.bin", kDefaultBlocksize, 2, "\a'absent.bin' not found. Break.\n"},
      {"dir.bin", kDefaultBlocksize, 2, "\a'dir.bin' is not a file. Break.\n"},
      {"empty.bin", kDefaultBlocksize, 1, "\a'empty.bin' is empty. Nothing to encode. Break.\n"},
      {"+++.txt", kDefaultBlocksize, 1, "\a'+++.txt': no name is left for the part files. Break.\n"},
      {"ok.bin", -62, 1, "\aInvalid block size -62. Break.\n"},
  };
  for (const auto& c : cases) {
    output.clear();
    EXPECT_EQ(encode({c.name, c.blocksize, 0}), c.result) << c.name;
    EXPECT_EQ(output, c.message);
    EXPECT_EQ(last.parti, 0);  // not so far
    // Tells the failures with result 1 from a successful encode into one part.
    EXPECT_FALSE(last.ok);
  }
  // "+++.txt" leaves no characters for a base name, so a part file would have been called just
  // ".qvl".
  EXPECT_FALSE(exists(".qvl"));
  EXPECT_FALSE(exists("empty.qvl"));
  EXPECT_FALSE(exists("ok.qvl"));
  EXPECT_EQ(open_files(), files_before);
}

TEST_F(EncoderTest, PartFileThatCannotBeWritten) {
  write_file("w.bin", random_bytes(200, 11));
  mkdir("w.p02", 0755);
  EXPECT_EQ(encode({"w.bin", 62, 0}), 1);
  // Skips the progress bar printed for part 1. That part was complete before the failure and stays
  // on disk.
  EXPECT_EQ(output.substr(output.find('\a')), "\a\n'w.p02': Can't create. Break.\n");
  EXPECT_TRUE(exists("w.p01"));
  EXPECT_FALSE(last.ok);

  // A disk without room: the one part fails when it is written at close.
  write_file("full.bin", random_bytes(100, 12));
  output.clear();
  const int files_before = open_files();
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  // Lowers only the soft limit. The hard one is kept, so that the old value can be set again
  // without privileges.
  const rlimit no_room{0, limit.rlim_max};
  auto* const previous = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of killing
  setrlimit(RLIMIT_FSIZE, &no_room);
  const int result = encode({"full.bin", kDefaultBlocksize, 0});
  // Restored before any check, as a failing EXPECT may itself have to write to a file.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(output, "\n\aWrite error. Break.\n");
  EXPECT_EQ(open_files(), files_before);
}

TEST_F(EncoderTest, NeverOverwritesItsInput) {
  std::string input = random_bytes(20000, 13);
  // The input bears the name its own second part would get. Part 1 is written, then the encoder
  // has to stop before it opens data.p02.
  write_file("data.p02", input);
  EXPECT_EQ(encode({"data.p02", kDefaultBlocksize, 0}), 1);
  EXPECT_EQ(output.substr(output.find('\a')), "\a'data.p02' is the file being encoded. Break.\n");
  EXPECT_EQ(read_file("data.p02"), input);
  EXPECT_TRUE(exists("data.p01"));
  EXPECT_FALSE(exists("data.p03"));

  // Nor through a link to it under a part's name.
  output.clear();
  write_file("linked.bin", input);
  // The names differ here, so comparing names would not be enough: the encoder has to see that
  // both lead to the same file.
  ASSERT_EQ(symlink("linked.bin", "linked.p02"), 0);
  EXPECT_EQ(encode({"linked.bin", kDefaultBlocksize, 0}), 1);
  EXPECT_EQ(output.substr(output.find('\a')), "\a'linked.p02' is the file being encoded. Break.\n");
  EXPECT_EQ(read_file("linked.bin"), input);
}

TEST_F(EncoderTest, AsksBeforeOverwritingAPart) {
  writing.noquery = false;
  write_file("q.bin", "abc");
  write_file("q.qvl", "old");
  keys = "y";
  EXPECT_EQ(encode({"q.bin", kDefaultBlocksize, 0}), 1);
  EXPECT_EQ(output, "\a\nOutputfile 'q.qvl' already exists, overwrite? [y/n/a] yes\n\n");
  EXPECT_EQ(read_lines("q.qvl").size(), 3u);

  keys = "n";
  try {
    encode({"q.bin", kDefaultBlocksize, 0});
    // Reached only if encode() returns. Under test, the end of the program arrives as a ProgramEnd
    // exception carrying the exit code.
    ADD_FAILURE() << "the refusal did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 10);
  }
}

TEST_F(EncoderTest, RandomFilesRoundTrip) {
  // One byte around a full line (62), a default part (8556) and the largest part (31744), where
  // rounding mistakes would show.
  const std::size_t sizes[] = {1, 61, 62, 63, 123, 124, 8556, 8557, 31744, 31745, 99999};
  const std::int32_t blocksizes[] = {kDefaultBlocksize, kMaxBlocksize, 50003, 4960};
  unsigned seed = 100;
  for (std::size_t size : sizes)
    for (std::int32_t blocksize : blocksizes) {
      std::string input = random_bytes(size, seed++);
      write_file("r.bin", input);
      int parts = encode({"r.bin", blocksize, 0});
      ASSERT_TRUE(last.ok) << size << " " << blocksize;
      // Part files of earlier passes may still be there, but the part count and the length in each
      // header would give them away.
      expect_round_trip("r", parts, input);
    }
}

}  // namespace
}  // namespace engine
