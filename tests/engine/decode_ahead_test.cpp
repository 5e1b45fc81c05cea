// Part files read and worked out ahead: each line's work must be what the
// plain steps give, and every decode must give the same text, result and
// files with threads as without, however damaged or broken the set is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "engine/decoder.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/line_check.h"
#include "engine/part_reader.h"
#include "engine/rebuild.h"
#include "engine/run_state.h"
#include "engine/work_ahead.h"
#include "part_fixtures.h"
#include "random_lines.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using fixtures::damaged;
using fixtures::Fault;

constexpr std::uint32_t kStamp = (44u << 25) | (2u << 21) | (3u << 16);

using engine_test::Outcome;

// Decodes one set first without threads and then with them, and compares the whole Outcome:
// result, console text and the files left behind. The decoder alone is the reference, so no test
// here states what a damaged set should give.
class DecodeAhead : public engine_test::EngineTest {
 protected:
  using Files = std::map<std::string, std::string>;

  // 20 parts of 3 lines: more parts than are ever read ahead.
  void SetUp() override {
    EngineTest::SetUp();
    writing.noquery = true;
    engine::threaded_set_bytes = 0;  // threads even for this small set
    // At 62 bytes a line a part carries 186 bytes; 19 full parts take 3534 and the twentieth the
    // remaining 166, so its third line is short.
    set = fixtures::encode_set(fixtures::random_bytes(3700, 9), 3, "s", "S.BIN", kStamp);
  }

  // Builds the set with each part's whole text passed through change. Parts are numbered from 1,
  // as in the file names.
  Files files_of(const std::function<std::string(int part, const std::string& text)>& change) const {
    Files files;
    for (int p = 1; p <= static_cast<int>(set.parts.size()); ++p) files[set.file_name(p)] = change(p, set.text(p));
    return files;
  }
  Files with_lines(const std::function<std::string(int part, int line, const std::string& text)>& change) const {
    Files files;
    for (int p = 1; p <= static_cast<int>(set.parts.size()); ++p) {
      std::string text;
      const auto& lines = set.parts[static_cast<std::size_t>(p - 1)];
      for (std::size_t k = 0; k < lines.size(); ++k) text += change(p, static_cast<int>(k), lines[k]);
      files[set.file_name(p)] = text;
    }
    return files;
  }

  // Deletes everything in the current directory first, so that no file of an earlier run is found
  // or counted. It must therefore run only in a directory that belongs to the test.
  Outcome decode(const Files& parts, int threads) {
    for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove_all(entry.path());
    for (const auto& [name, text] : parts)
      if (text == kDirectory) fs::create_directory(name);
      else if (text == kFifo) EXPECT_EQ(mkfifo(name.c_str(), 0600), 0);
      else write_file(name, text);
    engine::work_threads = threads;
    output.clear();
    // Braced initialisers are evaluated from left to right, so output is copied after the decode
    // that fills it.
    Outcome run{EngineTest::decode({set.file_name(1)}), output, {}};
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
      run.files[entry.path().filename().string()] = entry.is_directory() ? kDirectory
                                                    : entry.is_fifo()    ? kFifo
                                                                         : read_file(entry.path().filename().string());
    return run;
  }

  // The caller builds parts once, so random damage is the same in all three runs and a difference
  // can only come from the threads.
  void expect_same(const char* what, const Files& parts) {
    const Outcome alone = decode(parts, 0);
    for (int threads : {1, kThreads}) EXPECT_EQ(decode(parts, threads), alone) << what << ", threads " << threads;
  }

  static constexpr int kThreads = 3;
  // Stands in a Files map for a file's text, both when decode creates the entry and when it
  // records what is left. The markers spare decode from reading such entries back: opening a FIFO
  // that has no writer would wait.
  static constexpr const char* kDirectory = "(a directory)";
  static constexpr const char* kFifo = "(a FIFO)";
  fixtures::part_set set;
};

// Each line's work, done ahead, against the plain steps the decoder took on
// the line itself: the check, the literal one-by-one repair, the bytes.
TEST(ReadPartLine, WorksALineOutAsThePlainStepsDo) {
  std::string text;
  std::mt19937 rng(4);
  for (std::uint32_t n = 0; n < 400; ++n) {
    text += n % 4 == 0 ? random_lines::data_line(rng) : random_lines::damaged_line(n).damaged;
    // Eight times, at n = 0 to 350, foreign text comes between the data lines: a run of 100 to 106
    // characters, longer than the 80 given to my_fgets, then a lone CR, a plain line and an empty
    // one.
    if (n % 50 == 0) text += std::string(100 + n % 7, 'x') + "\r" + "plain text\r\n\n";
  }
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  // A second copy of the same bytes, so that read_part_line and the plain steps each keep their
  // own place in the text.
  std::FILE* same = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), same);
  // Going from writing to reading on one stream needs a repositioning call in between, and both
  // readers must start at the first byte.
  std::rewind(file);
  std::rewind(same);
  engine::part_line line;
  int lines = 0, repaired = 0;
  for (char plain[engine::kLineBuffer + 1] = {}; engine::read_part_line(file, line); ++lines) {
    // The comparison below covers the whole buffer, so bytes left from a longer line before would
    // count as a difference.
    std::memset(plain, 0, sizeof plain);
    ASSERT_NE(engine::my_fgets(plain, 80, same), nullptr);
    engine::trim_received_line(plain);
    // Compared before any repair touches plain: line.text has to hold the line as received, even
    // where the work done ahead has rebuilt it.
    ASSERT_EQ(std::memcmp(line.text, plain, sizeof plain), 0) << "line " << lines;
    int number = 0;
    const bool ok = engine::data_line_holds(plain, number);
    ASSERT_EQ(line.ok, ok) << plain;
    bool rebuilt = false;
    if (!ok) {
      // The repair changes plain in place, and the number and bytes below are then taken from the
      // repaired text.
      rebuilt = engine::rebuild_search(plain, engine::kRebuildData) != 0;
      ASSERT_EQ(line.rebuilt(), rebuilt) << plain;
      // The failed check gave no number to rely on, so it is read again from the repaired line.
      if (rebuilt) engine::data_line_ok(plain, number);
    }
    // A line that neither holds nor can be rebuilt has no number or bytes worth comparing.
    if (!ok && !rebuilt) continue;
    repaired += rebuilt;
    unsigned char bytes[engine::kLineBytes];
    engine::decode_data_line(plain, bytes);
    EXPECT_EQ(line.number, number) << plain;
    EXPECT_EQ(std::memcmp(line.bytes, bytes, sizeof bytes), 0) << plain;
  }
  // The loop ends when read_part_line finds no more, and the plain reader must be at its end too,
  // or lines were lost ahead.
  EXPECT_EQ(engine::my_fgets(line.text, 80, same), nullptr);
  // Guards the test itself: with hardly any repaired lines, the comparisons above would say little
  // about the repair.
  EXPECT_GT(repaired, 15);
  EXPECT_GT(lines, 400);
  std::fclose(file);
  std::fclose(same);
}

TEST_F(DecodeAhead, SameAsTheDecoderAloneOnDamagedSets) {
  std::mt19937 rng(15);
  // Keeps the header and the stop line whole where only data lines are to suffer, since damage
  // there tests something else.
  const auto is_data = [](int line, const std::string& text) { return line > 0 && text.find(" stop_qv") != 0; };
  expect_same("clean", files_of([](int, const std::string& text) { return text; }));
  for (int faults : {1, 2})
    expect_same("faults in every line", with_lines([&](int, int line, const std::string& text) {
      // The first round puts one fault in each data line and the second puts two, each of a random
      // kind at a random position from 0 to 65.
      std::string damaged_text = text;
      for (int f = 0; f < faults && is_data(line, text); ++f)
        damaged_text = damaged(damaged_text, static_cast<Fault>(rng() % 3), static_cast<int>(rng() % 66));
      return damaged_text + "\r\n";
    }));
  expect_same("header and stop lines damaged", with_lines([&](int, int line, const std::string& text) {
    // The reverse of the case before: data lines stay whole and the others get a changed character
    // at position 1 to 60. Lines end in a bare LF here.
    return (is_data(line, text) ? text : damaged(text, Fault::kChanged, 1 + static_cast<int>(rng() % 60))) + "\n";
  }));
  expect_same("lines lost, doubled and out of order", with_lines([&](int, int line, const std::string& text) {
    // Of six equally likely picks, 0 drops the data line, 1 doubles it and 2 leaves an empty line
    // in its place; 3 to 5 keep it.
    const int pick = static_cast<int>(rng() % 6);
    if (!is_data(line, text) || pick > 2) return text + "\r\n";
    return pick == 0 ? std::string() : pick == 1 ? text + "\r\n" + text + "\r\n" : "\r\n";
  }));
  expect_same("mailbox text and every line end", files_of([&](int part, const std::string& text) {
    // Parts 1, 4, 7 and so on lose the LF of each line end and keep a lone CR, while the rest keep
    // CR LF. The mail text of part 6 adds bare LF ends.
    std::string ends = text;
    if (part % 3 == 1)
      for (std::size_t at = 0; (at = ends.find("\r\n", at)) != std::string::npos;) ends.erase(at + 1, 1), ++at;
    std::string mail = "From: somebody\r\nSubject: part " + std::to_string(part) + "\r\n\r\n";
    // One part with more lines than are read ahead.
    if (part == 6)
      for (int k = 0; k < 700; ++k) mail += "mailbox text line " + std::to_string(k) + "\n";
    return mail + ends + "\r\n73 de somebody\r\n";
  }));
}

TEST_F(DecodeAhead, SameAsTheDecoderAloneOnBrokenSets) {
  const auto keep = [](int, const std::string& text) { return text; };
  Files missing = files_of(keep);
  missing.erase(set.file_name(11));
  expect_same("a part file missing", missing);
  Files wrong = files_of(keep);
  // The name says part 9 but the header and lines are those of part 10, so a reader going by names
  // alone would take the wrong lines.
  wrong[set.file_name(9)] = set.text(10);
  expect_same("a part file holding another part", wrong);
  expect_same("a part without a header", files_of([](int part, const std::string& text) {
    return part == 13 ? text.substr(text.find("\r\n") + 2) : text;
  }));
  expect_same("the last part cut in a line", files_of([&](int part, const std::string& text) {
    return part == static_cast<int>(set.parts.size()) ? text.substr(0, text.size() / 2) : text;
  }));
  Files capitals = files_of(keep);
  // Copied under the new name before the old entry is erased, or the text would be gone.
  capitals["S.P03"] = capitals[set.file_name(3)];
  capitals.erase(set.file_name(3));
  expect_same("a part file named in capitals", capitals);
  Files directory = files_of(keep);
  directory[set.file_name(4)] = kDirectory;
  expect_same("a part that cannot be read", directory);
  // Read ahead, the FIFO would be opened (and waited on) although the
  // decoder stops at the part before it.
  Files fifo = files_of([](int part, const std::string& text) { return part == 5 ? std::string("no header") : text; });
  // Part 7 is near enough to part 5 to be read ahead. Nobody writes to the FIFO, so opening it
  // would hang the test instead of failing it.
  fifo[set.file_name(7)] = kFifo;
  expect_same("a FIFO after a broken part", fifo);
}

}  // namespace
