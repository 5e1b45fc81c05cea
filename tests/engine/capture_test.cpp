// Finding parts, error reports and correction files in received text: what
// a capture of a radio session does to them, and what must not be taken
// for one.
#include "engine/capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/code.h"
#include "engine/format.h"
#include "engine/recovery_format.h"
#include "part_fixtures.h"
#include "support.h"

namespace {

using engine::capture;
using engine::found_part;
using engine::found_text;
using fixtures::Fault;

class CaptureTest : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // 1000 bytes, 17 lines: 4 parts of 5 lines, the last with 2.
    set_ = fixtures::encode_set(fixtures::random_bytes(1000, 5), 5, "test", "TEST.BIN", 0x5A2B63C1);
  }

  // Part p's lines, with changes applied, ended by line_end.
  std::string part(int p, const std::string& line_end = "\r\n") const {
    std::string text;
    for (const std::string& line : set_.parts[p - 1]) text += line + line_end;
    return text;
  }

  // What was found in text, which it points into until the next read.
  capture read(std::string text) {
    received_ = std::move(text);
    capture found;
    engine::read_capture(received_, found);
    return found;
  }

  static std::string joined(const found_part& part) {
    std::string text;
    for (std::string_view piece : part.text) text += piece;
    return text;
  }

  static std::string mailbox(const std::string& subject) {
    return "From: QQ0QQQ @QQ0QQQ.ITA.EU\r\nSubject: " + subject + "\r\n\r\n";
  }

  fixtures::part_set set_;
  std::string received_;
};

TEST_F(CaptureTest, PartsAmongMailboxTextWithAnyLineEnds) {
  const std::string text = mailbox("part 2") + part(2, "\n") + "73\n" + mailbox("part 1") + part(1, "\r") +
                           mailbox("part 4") + part(4, "\r\n\r\n");  // line ends doubled on the way
  const capture found = read(text);
  ASSERT_EQ(found.parts.size(), 3u);
  const int numbers[] = {2, 1, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    const found_part& p = found.parts[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(p.part, numbers[i]);
    EXPECT_EQ(p.parts, 4);
    EXPECT_EQ(p.base, "test");
    EXPECT_EQ(p.filename, "test.bin");
    EXPECT_EQ(p.length, 1000);
    EXPECT_EQ(p.splitsize, 5);
    EXPECT_EQ(p.timestamp, 0x5A2B63C1u);
    EXPECT_EQ(engine::lines_lost(p), 0);
    EXPECT_EQ(joined(p), set_.text(numbers[i]));  // as the encoder wrote it
  }
  EXPECT_TRUE(found.texts.empty());
}

TEST_F(CaptureTest, LinesTheDecoderCouldNotUseCountAsLost) {
  auto& lines = set_.parts[0];  // header, data lines 0 to 4, stop line
  lines[1] = fixtures::damaged(lines[1], Fault::kChanged, 20);         // repairable: kept
  lines[2] = fixtures::damaged(fixtures::damaged(lines[2], Fault::kChanged, 5), Fault::kChanged, 30);
  lines.insert(lines.begin() + 4, lines[3]);                           // a repeat
  const std::string text = part(1);
  const capture found = read(text);
  ASSERT_EQ(found.parts.size(), 1u);
  EXPECT_EQ(engine::lines_lost(found.parts[0]), 1);
  EXPECT_EQ(joined(found.parts[0]), part(1));  // the decoder sorts them out
}

TEST_F(CaptureTest, WherePartsEnd) {
  // Part 1 lost its last two lines and its stop line; mailbox text follows.
  auto cut = [this](int p, int rows) {
    std::string text;
    for (int row = 0; row < rows; ++row) text += set_.parts[p - 1][static_cast<std::size_t>(row)] + "\r\n";
    return text;
  };
  std::string damaged_header = set_.parts[2][0];
  damaged_header[3] = 'X';  // " gX_qv.": found only once repaired
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> parts, lost;
  };
  const Case cases[] = {
      {"mailbox text ends a part", cut(1, 4) + mailbox("part 2") + part(2), {1, 2}, {2, 0}},
      {"a damaged header starts the next part", cut(1, 4) + damaged_header + "\r\n" + part(3).substr(71),
       {1, 3},
       {2, 0}},
      {"the end of the text", cut(2, 3), {2}, {3}},
      {"a split line does not end a part", cut(1, 2) + set_.parts[0][2].substr(0, 30) + "\r\n" +
                                               set_.parts[0][2].substr(30) + "\r\n" + part(1).substr(3 * 71),
       {1},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const capture found = read(c.text);
    ASSERT_EQ(found.parts.size(), c.parts.size());
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      EXPECT_EQ(found.parts[i].part, c.parts[i]);
      EXPECT_EQ(engine::lines_lost(found.parts[i]), c.lost[i]);
    }
  }
}

TEST_F(CaptureTest, HeadersThatAreNoParts) {
  std::string garbled = set_.parts[0][0];
  garbled[3] = 'X';
  garbled[40] = 'Y';  // two faults: beyond repair
  char wrong[engine::kLineBuffer];
  engine::format_header_line(wrong, 5, 4, "TEST.BIN", 1000, 5, 5);  // part 5 of 4
  char nameless[engine::kLineBuffer];
  engine::format_header_line(nameless, 1, 1, "../..", 62, 1, 1);
  std::string stripped = set_.parts[1][0];
  for (char& c : stripped) c = static_cast<char>(c & 0x7F);  // bit 8 lost on the way
  for (const std::string& header : {garbled, std::string(wrong), std::string(nameless), stripped}) {
    std::string text = header + "\r\n";
    for (std::size_t row = 1; row < set_.parts[0].size(); ++row) text += set_.parts[0][row] + "\r\n";
    const capture found = read(text);
    EXPECT_TRUE(found.parts.empty()) << header;
    EXPECT_EQ(found.stripped_headers, header == stripped ? 1 : 0) << header;
  }
}

// An error report as the engine writes it, its checksum still to be filled in.
constexpr const char* kReport =
    " go_text. TEST.ERR\r\nQORVA error report: TEST.BIN 005 1000\r\n01\r\n002 FFF\r\n03\r\n"
    "001 004 FFF\r\n[5A2B63C1]\r\n00\r\nCRC %04X\r\n stop_text.\r\n";

// The text with "%04X" replaced by its checksum, from `from` through `through`.
std::string with_checksum(std::string text, const std::string& from, const std::string& through) {
  std::uint16_t crc = 0;
  const std::size_t start = text.find(from), end = text.find(through, start) + through.size();
  for (std::size_t i = start; i < end; ++i)
    if (text[i] != '\r') crc = engine::crc_step(crc, static_cast<unsigned char>(text[i]));
  char value[8];
  std::snprintf(value, sizeof value, "%04X", crc);
  text.replace(text.find("%04X"), 4, value);
  return text;
}

TEST_F(CaptureTest, ErrorReportsAndCorrectionFiles) {
  const std::string report = with_checksum(kReport, "QORVA error", "\r\n00\r\n");
  const std::string correction = with_checksum(
      " go_text. TEST.COR\r\nQORVA correction: TEST.BIN 1000 005 [5A2B63C1]\r\n P01:\r\n L002:\r\n" +
          set_.parts[0][3] + "\r\n P03:\r\n L001:\r\n" + set_.parts[2][2] + "\r\n L004:\r\n" + set_.parts[2][5] +
          "\r\n P00:\r\nCRC %04X\r\n stop_text.\r\n",
      "QORVA corr", " P00:\r\n");
  std::string damaged = correction;
  damaged[damaged.find(" L004:") + 8] ^= 1;
  std::string doubled;  // every line end doubled: the checksum still holds
  for (char c : report) doubled += c == '\n' ? std::string("\n\r\n") : std::string(1, c);

  const capture found =
      read(mailbox("report") + report + mailbox("correction") + correction + "73\r\n" + damaged +
           report.substr(report.find("QORVA error")) + doubled);
  ASSERT_EQ(found.texts.size(), 5u);
  const found_text& r = found.texts[0];
  EXPECT_EQ(r.kind, engine::text_kind::error_report);
  EXPECT_EQ(r.base, "test");
  EXPECT_TRUE(r.checksum_holds);
  EXPECT_EQ(r.text, report);
  const found_text& c = found.texts[1];
  EXPECT_EQ(c.kind, engine::text_kind::correction);
  EXPECT_TRUE(c.checksum_holds);
  EXPECT_EQ(c.labels, (std::vector<std::pair<int, int>>{{1, 2}, {3, 1}, {3, 4}}));
  EXPECT_EQ(c.text, correction);
  EXPECT_FALSE(found.texts[2].checksum_holds);
  EXPECT_EQ(found.texts[3].text, report.substr(report.find("QORVA error")));  // its go_text line lost
  EXPECT_TRUE(found.texts[3].checksum_holds);
  EXPECT_EQ(found.texts[4].text, report);
  EXPECT_TRUE(found.texts[4].checksum_holds);
}

// A large text read in chunks gives what one reader gives, wherever the
// chunks begin: where the reading before a chunk left a part open, another
// set's lines or a piece running over the chunk's start, the chunk is read
// again; across two texts read as one log too.
TEST_F(CaptureTest, ChunksReadApartGiveWhatOneReaderGives) {
  // 13 parts of 4 lines, the last with 1.
  const fixtures::part_set many =
      fixtures::encode_set(fixtures::random_bytes(3000, 7), 4, "many", "MANY.BIN", 0x5A2B63C1);
  auto lines = [&](int p, std::size_t from, std::size_t to) {
    std::string text;
    const std::vector<std::string>& of_part = many.parts.at(static_cast<std::size_t>(p - 1));
    for (std::size_t row = from; row < to; ++row) text += of_part.at(row) + "\r\n";
    return text;
  };
  auto rows = [&](int p) { return many.parts[static_cast<std::size_t>(p - 1)].size(); };
  auto whole = [&](int p) { return many.text(p); };
  // Every part in a message of its own; the body as given, its lines ended in end.
  auto messages = [&](const std::function<std::string(int p)>& body, const std::string& end = "\r\n") {
    std::string text;
    for (int p = 1; p <= static_cast<int>(many.parts.size()); ++p) text += mailbox(many.file_name(p)) + body(p);
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += end.size())
      text.replace(at, 2, end);
    return text;
  };
  const std::string whole_messages = messages(whole);

  std::string interleaved;  // two sessions written into one log line by line
  {
    const std::string other = [&] {
      std::string text;
      for (int p = 1; p <= 4; ++p) text += mailbox(set_.file_name(p)) + part(p);
      return text;
    }();
    std::size_t a = 0, b = 0;
    while (a < whole_messages.size() || b < other.size())
      for (auto [text, at] : {std::pair{&whole_messages, &a}, std::pair{&other, &b}}) {
        if (*at >= text->size()) continue;
        const std::size_t end = text->find("\r\n", *at) + 2;
        interleaved += text->substr(*at, end - *at);
        *at = end;
      }
  }
  const std::string long_name_header = fixtures::framed(many.parts[0][0].substr(0, engine::kMarkerPos), '*') + "\r\n";
  const std::string long_name = fixtures::framed("/a long name for many.bin/", '*') + "\r\n";

  char line[engine::kLineBuffer];
  engine::format_recovery_header(
      line, {.number = 1, .count = 1, .hdrname = "MANY.BIN", .length = 3000, .splitsize = 4, .parts = 13});
  const std::string recovery = std::string(line) + "\r\n" + lines(1, 1, 3);
  engine::format_recovery_stop(line, "MANY.Q01", 1);
  const std::string recovery_stop = std::string(line) + "\r\n";
  const std::string report = with_checksum(kReport, "QORVA error", "\r\n00\r\n");

  const std::size_t middle = whole_messages.size() / 2, line_end = whole_messages.find("\r\n", middle) + 2;
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // read one after another into one capture
    bool clean;                      // every chunk read ahead can be taken
  };
  const Case cases[] = {
      {"whole messages", {whole_messages}, true},
      {"line ends LF", {messages(whole, "\n")}, true},
      {"line ends CR", {messages(whole, "\r")}, true},
      {"parts one after another", {[&] {
         std::string text;
         for (int p = 1; p <= 13; ++p) text += whole(p);
         return text;
       }()},
       true},
      {"parts cut short by the next header",
       {messages([&](int p) { return lines(p, 0, p % 2 ? rows(p) - 2 : rows(p)) + whole(p % 13 + 1); })},
       false},
      {"interleaved sets", {interleaved}, false},
      {"a long name line", {messages(whole) + mailbox("again") + long_name_header + long_name + lines(1, 1, rows(1))},
       true},
      {"a long name line cut short, line ends LF",
       {messages(whole, "\n") + long_name_header + "/long/\n" + lines(1, 1, rows(1))},
       true},
      {"a long name line lost, its header damaged: the next header in its place",
       {messages([&](int p) { return p % 3 == 1 ? " gX" + long_name_header.substr(3) + whole(p) : whole(p); })},
       false},
      {"texts and recovery parts before headers",
       {messages([&](int p) {
          const std::string before[] = {
              report.substr(0, report.find(" stop_text.")),  // its end lost
              " go_text. MANY.ERR\r\n\r\n",                 // all but its first line lost
              recovery + recovery_stop,
              recovery,  // its stop line lost
          };
          return before[p % 4] + whole(p);
        })},
       true},
      {"damaged headers",
       {messages([&](int p) {
          std::string header = many.parts[static_cast<std::size_t>(p - 1)][0];
          switch (p % 4) {
            case 0:
              header = fixtures::damaged(header, Fault::kChanged, 40);  // repaired
              break;
            case 1:
              header[3] = 'X';  // " gX_qv.": repaired, and no chunk begins there
              break;
            case 2:
              for (char& c : header) c = static_cast<char>(c & 0x7F);  // bit 8 lost
              break;
            default:
              header = fixtures::damaged(fixtures::damaged(header, Fault::kChanged, 30), Fault::kChanged, 50);
          }
          return header + "\r\n" + lines(p, 1, rows(p));
        })},
       false},
      {"data lines outside any part", {messages([&](int p) { return lines(p % 12 + 1, 2, 4) + whole(p); })}, false},
      {"a log cut in two at a line end", {whole_messages.substr(0, line_end), whole_messages.substr(line_end)}, false},
      {"a log cut in two inside a line", {whole_messages.substr(0, middle), whole_messages.substr(middle)}, false},
  };
  for (const Case& c : cases) {
    for (int threads : {0, 1, 3, 7}) {
      for (int chunks = 2; chunks <= 16; ++chunks) {
        SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads) + ", chunks " +
                     std::to_string(chunks));
        capture alone, apart;
        int taken = 0;
        for (const std::string& text : c.texts) {
          engine::read_capture_in_chunks(text, alone, 1, 0);
          taken += engine::read_capture_in_chunks(text, apart, chunks, threads);
        }
        ASSERT_EQ(apart.parts.size(), alone.parts.size());
        EXPECT_TRUE(apart == alone);
        // Without threads every chunk is read ahead when it is waited for;
        // with them, the caller reads those no thread has begun.
        if (c.clean && chunks <= 13 && threads == 0) {
          EXPECT_EQ(taken, chunks - 1);
        }
      }
    }
  }
}

}  // namespace
