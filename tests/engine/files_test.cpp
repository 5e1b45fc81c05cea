/*
 * Runs the file helpers on small real files and compares return codes, contents, timestamps and
 * the exact text gathered in output. Answers to a question come from keys, one character per
 * keystroke, and new names from typed, so both must be set before the call that asks. A helper
 * that ends the program throws ProgramEnd here, which carries the exit code and lets the test go
 * on. Output adds up over calls, so a test clears it before checking the next message.
 */
#include "engine/checked_write.h"
#include "engine/checksum_line.h"
#include "engine/dos_name.h"
#include "engine/file_moves.h"
#include "engine/input.h"
#include "engine/name_lookup.h"
#include "engine/overwrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <cstring>
#include <string>

#include "engine/code.h"
#include "engine/engine.h"
#include "engine/run_state.h"
#include "support.h"

namespace engine {
namespace {

using engine_test::EngineTest;
using engine_test::ProgramEnd;

class FilesTest : public EngineTest {};

// Ends on the null that my_fgets gives once an earlier call has met the end of the file. The call
// that meets the end still returns what it has, even an empty string.
std::vector<std::string> lines_of(const std::string& path, int n) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::vector<std::string> lines;
  // Unlike fgets, my_fgets stores up to n characters and then the terminator, so n must stay below
  // 200.
  char buffer[200];
  while (my_fgets(buffer, n, file)) lines.push_back(buffer);
  std::fclose(file);
  return lines;
}

TEST_F(FilesTest, MyFgetsTakesEveryLineEnd) {
  write_file("crlf", "xy\r\nuv");
  write_file("cr", "xy\ruv");
  write_file("lf", "xy\nuv");
  for (const char* name : {"crlf", "cr", "lf"})
    EXPECT_EQ(lines_of(name, 80), (std::vector<std::string>{"xy\n", "uv"})) << name;
  // Splits as CR, CR LF, CR: the second CR takes the LF with it, so there is one empty line, not
  // two. Looking past the last CR already meets the end of the file, so no empty piece follows
  // "b\n".
  write_file("ends", "a\r\r\nb\r");
  EXPECT_EQ(lines_of("ends", 80), (std::vector<std::string>{"a\n", "\n", "b\n"}));
}

TEST_F(FilesTest, MyFgetsReturnsLongLinesInPieces) {
  write_file("long", std::string(100, 'z') + "\n");
  auto lines = lines_of("long", 80);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(80, 'z'));
  EXPECT_EQ(lines[1], std::string(20, 'z') + "\n");
  // An LF needs no look at the next character, so the end is met only by a third call, which
  // returns an empty string.
  EXPECT_EQ(lines[2], "");
}

TEST_F(FilesTest, MyPutcEndsTheProgramOnAFailedWrite) {
  write_file("ro", "x");
  // A stream opened only for reading makes the write fail without needing a full disk.
  std::FILE* file = std::fopen("ro", "rb");
  try {
    my_putc('a', file);
    FAIL() << "my_putc returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  std::fclose(file);
  EXPECT_EQ(output, "\a\nWrite error! Can't continue.\n");
}

// The line of eight underscores holds the place of "CRC " and four hex digits, also eight
// characters. The head and tail lines lie outside the guarded range and must come through
// unchanged.
constexpr const char* kGuarded = "head\r\nQORVA report\r\nline\r\n00\r\n________\r\ntail\r\n";

TEST_F(FilesTest, CrcFileWritesAndVerifiesItsChecksumLine) {
  write_file("r.err", kGuarded);
  // The last argument chooses the mode: 0 fills in the checksum line, 1 compares it with the text.
  ASSERT_EQ(crc_file("r.err", "QORVA", "00\n", 0), 0);
  std::string text = read_file("r.err");
  char expected[16];
  // The sum runs from the line that starts with QORVA up to and including the "00" line, each line
  // end counted as one LF: 13 + 5 + 3 = 21 characters.
  std::snprintf(expected, sizeof expected, "CRC %04X", line_crc("QORVA report\nline\n00\n", 21));
  EXPECT_EQ(text, std::string("head\r\nQORVA report\r\nline\r\n00\r\n") + expected + "\r\ntail\r\n");
  EXPECT_EQ(crc_file("r.err", "QORVA", "00\n", 1), 0);
  EXPECT_EQ(output, "");

  // The same text with other line ends has the same checksum.
  std::string lf = text;
  for (std::size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
  write_file("lf.err", lf);
  EXPECT_EQ(crc_file("lf.err", "QORVA", "00\n", 1), 0);

  // One changed letter inside the guarded range is enough for code 7.
  text[text.find("line")] = 'L';
  write_file("bad.err", text);
  EXPECT_EQ(crc_file("bad.err", "QORVA", "00\n", 1), 7);
  EXPECT_EQ(output, "\a\n'bad.err' is corrupted. Break.\n");
}

TEST_F(FilesTest, CrcFileFailures) {
  // Counted before the first call, so that a stream left open by one of the failing returns shows
  // in the comparison at the end.
  const int files_before = open_files();
  // Both the start and the "00" line are found here, but the line after them is no checksum: code
  // 17, not the 7 of a missing start or end.
  write_file("nocrc", "QORVA x\n00\nnot a crc\n");
  EXPECT_EQ(crc_file("nocrc", "QORVA", "00\n", 1), 17);
  EXPECT_EQ(output,
            "\n'nocrc': no CRC found.\n(File may be corrupted or from version earlier than QORVA v1.5)\n");
  output.clear();
  write_file("noend", "QORVA x\n01\n");
  EXPECT_EQ(crc_file("noend", "QORVA", "00\n", 1), 7);
  EXPECT_EQ(output, "\n\aCan't calculate CRC\nString '00\n' not found in 'noend'.\nBreak.\n");
  output.clear();
  EXPECT_EQ(crc_file("noend", "START", "00\n", 0), 7);
  EXPECT_EQ(output, "\n\aCan't calculate CRC\nString 'START' not found in 'noend'.\nBreak.\n");
  output.clear();
  EXPECT_EQ(crc_file("missing", "QORVA", "00\n", 1), 2);
  EXPECT_EQ(output, "\a\n'missing': Can't open. Break.\n");
  EXPECT_EQ(open_files(), files_before);
}

TEST_F(FilesTest, TestExist) {
  write_file("here", "");
  EXPECT_EQ(test_exist("here"), 0);
  EXPECT_EQ(test_exist("gone"), 1);
}

TEST_F(FilesTest, TestFileWithoutQuestion) {
  // Room for 12 characters and the terminator, since test_file may write a new name into this
  // array.
  char name[13] = "new.p01";
  EXPECT_EQ(test_file(nullptr, name, 0, 12), 0);
  write_file("old.p01", "x");
  std::strcpy(name, "old.p01");
  // With noquery set an existing file gives 0 like a missing one; 1 is returned only after a
  // question was answered.
  noquery = 1;
  EXPECT_EQ(test_file(nullptr, name, 0, 12), 0);
  EXPECT_EQ(output, "");
}

TEST_F(FilesTest, TestFileAnswers) {
  write_file("old.p01", "x");
  char name[13] = "old.p01";
  // Keys that are no answer are passed over without a second prompt, and the accepted one is
  // echoed as a whole word.
  keys = "q?y";
  EXPECT_EQ(test_file(nullptr, name, 0, 12), 1);
  EXPECT_EQ(output, "\a\nOutputfile 'old.p01' already exists, overwrite? [y/n/a] yes\n\n");
  EXPECT_EQ(noquery, 0);

  output.clear();
  keys = "A";
  EXPECT_EQ(test_file(nullptr, name, 0, 12), 1);
  EXPECT_EQ(output, "\a\nOutputfile 'old.p01' already exists, overwrite? [y/n/a] always\n\n");
  EXPECT_EQ(noquery, 1);
  EXPECT_EQ(test_file(nullptr, name, 0, 12), 0);  // "always" holds for the rest of the run
}

TEST_F(FilesTest, TestFileTakesANewName) {
  write_file("old", "x");
  write_file("old2", "x");
  char name[13] = "old";
  keys = "nn";
  // The first new name exists too, so the question comes again for it. The second is cut to the 12
  // characters allowed, "fresh-name-l", and is free.
  typed = {"old2", "fresh-name-longer"};
  EXPECT_EQ(test_file(nullptr, name, 1, 12), 1);
  EXPECT_STREQ(name, "fresh-name-l");
  EXPECT_EQ(output,
            "\a\nOutputfile 'old' already exists, overwrite? [y/n/a] no\n\nEnter new name (max 12 chars)\n"
            "or simply press ENTER to break : \n"
            "\a\nOutputfile 'old2' already exists, overwrite? [y/n/a] no\n\nEnter new name (max 12 chars)\n"
            "or simply press ENTER to break : \n");
}

// Flag 0 breaks off at once on a no; flag 1 first asks for a new name, and an empty one breaks
// off. Running out of keys counts as no, so a closed input can't overwrite a file.
TEST_F(FilesTest, TestFileRefusalEndsTheProgram) {
  write_file("old", "x");
  const struct {
    int flag;
    const char* keys;
    const char* tail;
  } cases[] = {{0, "n", "no\nBreak.\n"},
               {1, "N", "no\n\nEnter new name (max 12 chars)\nor simply press ENTER to break : Break.\n"},
               {0, "", "no\nBreak.\n"}};  // the input ends before an answer
  for (const auto& c : cases) {
    output.clear();
    keys = c.keys;
    char name[13] = "old";
    std::FILE* stream = std::fopen("old", "rb");
    try {
      test_file(stream, name, c.flag, 12);
      ADD_FAILURE() << "test_file returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.code, 10);
    }
    EXPECT_EQ(output, std::string("\a\nOutputfile 'old' already exists, overwrite? [y/n/a] ") + c.tail);
  }
}

// The name is rewritten in place. Plain capitals become small, but 0xC1 loses its top bit and
// gives a capital 'A' (0x41) that stays so; 0x82 would become the control character 2 and is
// dropped.
TEST_F(FilesTest, BuildDosName) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"My Read+Me", "myreadme"}, {".Txt", "txt"},  {"<>=,;:*?&[]()/.\\\"~+@ ", ""},
               {"", ""},                   {"A\x82z", "az"}, {"\xC1\xE2", "Ab"}, {"ok_-1!", "ok_-1!"}};
  for (const auto& c : cases) {
    char name[40];
    std::strcpy(name, c.in);
    build_DOS_name(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
}

TEST_F(FilesTest, TimestampsRoundTripThroughTheFile) {
  write_file("f", "data");
  // A packed DOS time: year from 1980, month, day, hour, minute, and seconds in units of two, so
  // the 21 means 42 seconds. An odd second could not make the round trip.
  const std::uint32_t stamp = (45u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (37u << 5) | 21u;
  std::FILE* file = std::fopen("f", "ab");
  set_filetime(file, stamp);
  EXPECT_EQ(get_filetime(file), stamp);
  std::fclose(file);
  // Read again after fclose, because closing the stream must not move the time that was set.
  struct stat info;
  stat("f", &info);
  EXPECT_EQ(static_cast<std::int64_t>(info.st_mtime), unix_time_from_dos(stamp));
  EXPECT_EQ(output, "");
}

TEST_F(FilesTest, CopyAndReplaceKeepTheTimestamp) {
  const std::uint32_t stamp = (40u << 25) | (1u << 21) | (2u << 16);
  write_file("src", "payload");
  EXPECT_EQ(copy_file("dst", "src", stamp), 0);
  EXPECT_EQ(read_file("dst"), "payload");
  std::FILE* copy = std::fopen("dst", "rb");
  EXPECT_EQ(get_filetime(copy), stamp);
  std::fclose(copy);
  // A link under the destination's name gets a file of its own.
  write_file("victim", "precious");
  // Writing through the link would overwrite victim; the copy has to take the link's place
  // instead.
  std::filesystem::create_symlink("victim", "linked");
  EXPECT_EQ(copy_file("linked", "src", stamp), 0);
  EXPECT_EQ(read_file("linked"), "payload");
  EXPECT_FALSE(std::filesystem::is_symlink("linked"));
  EXPECT_EQ(read_file("victim"), "precious");

  write_file("old", "stale");
  // Moves src rather than copying it, so this has to come after the copies that read src.
  replace("old", "src", stamp);
  EXPECT_EQ(read_file("old"), "payload");
  EXPECT_FALSE(exists("src"));
  std::FILE* replaced = std::fopen("old", "rb");
  EXPECT_EQ(get_filetime(replaced), stamp);
  std::fclose(replaced);

  // A missing source must fail before the destination is created.
  EXPECT_EQ(copy_file("x", "absent", 0), 2);
  EXPECT_FALSE(exists("x"));
}

TEST_F(FilesTest, ReplaceAcrossFileSystemsCopies) {
  // A rename can't cross file systems, so replace has to copy and then delete the source. The
  // process id keeps runs at the same time from sharing the file.
  const std::string other = "/dev/shm/files_test_" + std::to_string(getpid());
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no second file system";
  write_file(other, "moved");
  write_file("old", "stale");
  const std::uint32_t stamp = (41u << 25) | (3u << 21) | (4u << 16) | (5u << 11);
  replace("old", other.c_str(), stamp);
  EXPECT_EQ(read_file("old"), "moved");
  EXPECT_FALSE(exists(other));
  std::FILE* file = std::fopen("old", "rb");
  EXPECT_EQ(get_filetime(file), stamp);
  std::fclose(file);
  // Clears up when replace failed to remove the source; otherwise the file is already gone.
  std::remove(other.c_str());
}

TEST_F(FilesTest, KillDestDeletesTheHalfWrittenFile) {
  std::FILE* out = std::fopen("half", "wb");
  std::fputs("partial", out);
  // The stream is handed over still open and with unflushed text, and the test doesn't touch it
  // afterwards. Null stands for having no input stream.
  kill_dest(nullptr, out, "half");
  EXPECT_FALSE(exists("half"));
}

}  // namespace
}  // namespace engine
