// The part files of a large set written behind its decode: every scan must
// show and leave what writing them before the decode shows and leaves, on
// sound sets and broken ones, when a question is asked, when a name is
// taken, and when a write fails part-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "correction_fixtures.h"
#include "engine/scan.h"
#include "engine/work_ahead.h"
#include "engine/writes_behind.h"
#include "part_fixtures.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using engine_test::Outcome;
using Files = std::map<std::string, std::string>;

constexpr std::uint32_t kStamp = (44u << 25) | (2u << 21) | (3u << 16);

class WritesBehind : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::threaded_set_bytes = 0;  // a set of any size is written behind
    data_ = fixtures::random_bytes(40 * 25 * 62, 3);
    set_ = fixtures::encode_set(data_, 25, "s", "S.BIN", kStamp);
  }

  // Every part in a mailbox message of its own; change may alter a part.
  std::string capture(const std::function<std::string(int part, std::string text)>& change = {}) const {
    std::string text;
    for (int p = 1; p <= static_cast<int>(set_.parts.size()); ++p) {
      std::string part = set_.text(p);
      if (change) part = change(p, part);
      text += "From: QQ0QQQ\r\nSubject: " + set_.file_name(p) + "\r\n\r\n" + part + "\r\n73\r\n";
    }
    return text;
  }

  // The scan of capture.txt among files, written behind (threads) or not.
  enum class way { one_by_one, behind, behind_at_the_last };

  Outcome scan(const Files& files, way how, bool missing_parts = false, rlim_t room = RLIM_INFINITY) {
    for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove_all(entry.path());
    for (const auto& [name, text] : files) write_file(name, text);
    engine::work_threads = how == way::one_by_one ? 0 : engine::kWorkThreads;
    engine::writes_behind_at_the_last = how == way::behind_at_the_last;
    output.clear();
    shown_at_question_.clear();
    engine::set_host({.read_key = [this]() -> int {
      shown_at_question_ = output;
      return answers_.empty() ? -1 : static_cast<unsigned char>(answers_[0]);
    }});
    Outcome run{0, {}, {}};
    {
      const limited_room limit(room);
      try {
        run.result = engine::run(engine::ScanRequest{{"capture.txt"}, missing_parts, false, writing}).code;
      } catch (const engine_test::ProgramEnd& end) {
        run.result = 1000 + end.code;
      }
    }
    run.text = output;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
      run.files[entry.path().filename().string()] = read_file(entry.path().filename().string());
    return run;
  }

  void expect_same(const char* what, const Files& files, bool missing_parts = false, rlim_t room = RLIM_INFINITY) {
    const Outcome one_by_one = scan(files, way::one_by_one, missing_parts, room);
    EXPECT_EQ(scan(files, way::behind_at_the_last, missing_parts, room), one_by_one) << what << ", at the last";
    for (int round = 0; round < 3; ++round)
      EXPECT_EQ(scan(files, way::behind, missing_parts, room), one_by_one) << what << ", round " << round;
  }

  // Files may grow to room bytes: a write beyond fails, as on a full disk.
  struct limited_room {
    explicit limited_room(rlim_t room) {
      getrlimit(RLIMIT_FSIZE, &saved);
      previous = signal(SIGXFSZ, SIG_IGN);
      const rlimit smaller{room, saved.rlim_max};
      setrlimit(RLIMIT_FSIZE, &smaller);
    }
    ~limited_room() {
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, previous);
    }
    rlimit saved;
    void (*previous)(int);
  };

  // Part `part` with its first data line `times` times more.
  static std::function<std::string(int, std::string)> repeating_a_line(int part, int times) {
    return [=](int p, std::string text) {
      const std::size_t first = text.find("\r\n") + 2;
      if (p == part)
        for (int i = 0; i < times; ++i) text.insert(first, text.substr(first, 71));
      return text;
    };
  }

  // Part 2 without its first data line.
  static std::string losing_a_line(int part, std::string text) {
    if (part == 2) text.erase(text.find("\r\n") + 2, 71);
    return text;
  }

  std::string data_;
  fixtures::part_set set_;
  std::string answers_;  // the key for the overwrite question
  std::string shown_at_question_;  // what had been shown when it was read
};

TEST_F(WritesBehind, ShowsAndLeavesWhatWritingFirstDoes) {
  writing.noquery = true;
  expect_same("a sound set", {{"capture.txt", capture()}});
  expect_same("a line lost: metafile and error report", {{"capture.txt", capture(losing_a_line)}});
  const auto lose_part = [](int part, std::string text) { return part == 3 ? std::string() : text; };
  expect_same("a part missing", {{"capture.txt", capture(lose_part)}});
  expect_same("a part missing, decoded without it", {{"capture.txt", capture(lose_part)}}, true);
  expect_same("a part file here already", {{"capture.txt", capture()}, {set_.file_name(7), "old"}});
  expect_same("the decoded file's name taken", {{"capture.txt", capture()}, {"s.bin", "old"}});
}

// A part longer than the decoder reads ahead (a line that came many times)
// is read from the bytes the scan wrote, which the disk may not have yet.
TEST_F(WritesBehind, ReadsALongPartFromWhatItWrites) {
  writing.noquery = true;
  expect_same("a line 700 times", {{"capture.txt", capture(repeating_a_line(2, 700))}});
}

// The decode leaves a line missing, and the correction file that came with
// the set (written behind too) brings it back.
TEST_F(WritesBehind, AppliesTheCorrectionFileThatCameWithTheSet) {
  writing.noquery = true;
  for (int p = 1; p <= static_cast<int>(set_.parts.size()); ++p) write_file(set_.file_name(p), losing_a_line(p, set_.text(p)));
  ASSERT_EQ(decode({set_.file_name(1)}), 11) << output;
  fs::create_directory("sender");
  write_file("sender/S.BIN", data_);
  engine_test::set_time("sender/S.BIN", kStamp);
  encode({.file = "s.err", .searchbin = "sender/S.BIN"});
  ASSERT_TRUE(last.ok) << output;
  const std::string with_correction =
      capture(losing_a_line) + "From: QQ0QQQ\r\nSubject: s.cor\r\n\r\n" + read_file("s.cor") + "\r\n73\r\n";
  expect_same("a line lost, its correction file", {{"capture.txt", with_correction}});
  const Outcome run = scan({{"capture.txt", with_correction}}, way::behind_at_the_last);
  EXPECT_EQ(run.result, 0) << run.text;
  EXPECT_EQ(run.files.at("s.bin"), data_);
}

TEST_F(WritesBehind, AsksOnlyOnceEverythingBeforeShows) {
  for (const char* answer : {"y", "n"}) {
    answers_ = answer;
    expect_same(answer, {{"capture.txt", capture()}, {"s.bin", "old"}});
    const Outcome run = scan({{"capture.txt", capture()}, {"s.bin", "old"}}, way::behind_at_the_last);
    EXPECT_EQ(shown_at_question_, run.text.substr(0, shown_at_question_.size()));
    EXPECT_TRUE(shown_at_question_.ends_with("Outputfile 's.bin' already exists, overwrite? [y/n/a] "))
        << shown_at_question_;
  }
}

// A part longer than the others fails on a disk that takes the others and
// the metafile:
// the parts before it stay, it stays cut where the disk stopped it, and
// nothing made after it, decoded file and metafile included.
TEST_F(WritesBehind, AFailedWriteEndsTheRunWhereWritingFirstWould) {
  writing.noquery = true;
  // Room for the metafile (62,000 bytes), not for part 20.
  const std::string longer = capture(repeating_a_line(20, 1000));
  constexpr rlim_t room = 65000;
  expect_same("part 20 too long for the disk", {{"capture.txt", longer}}, false, room);
  expect_same("the metafile too long for the disk", {{"capture.txt", capture()}}, false, 5000);
  const Outcome run = scan({{"capture.txt", longer}}, way::behind_at_the_last, false, room);
  EXPECT_EQ(run.result, 1001);
  EXPECT_NE(run.text.find("Write error! Can't continue."), std::string::npos) << run.text;
  EXPECT_EQ(run.text.find("Decoding"), std::string::npos) << run.text;
  EXPECT_EQ(run.files.count(set_.file_name(19)), 1u);
  EXPECT_EQ(run.files.at(set_.file_name(20)).size(), room);
  EXPECT_EQ(run.files.count(set_.file_name(21)), 0u);
  EXPECT_EQ(run.files.count("s.bin") + run.files.count("s.qmf"), 0u);
}

}  // namespace
