// Status rows held back for a terminal: whatever was written, a terminal
// sent what the collapser lets through shows at every flush the same screen
// as one sent every byte.
#include "tools/terminal_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen_model.h"

namespace {

constexpr const char* kFlush = "<flush>";

// What the terminal is sent for writes (kFlush among them for a flush),
// and the flush at the end.
std::string collapsed(const std::vector<std::string>& writes, std::size_t width) {
  tools::RowCollapser rows;
  rows.set_width(width);
  std::string out;
  for (const std::string& bytes : writes) {
    if (bytes == kFlush)
      rows.flush(out);
    else
      rows.write(bytes, out);
  }
  rows.flush(out);
  return out;
}

TEST(RowCollapser, SendsWhatTheRowsLeaveOnlyWhereTheScreenIsTheSame) {
  const struct {
    const char* what;
    std::size_t width;
    std::vector<std::string> writes;
    std::string sent;
  } cases[] = {
      {"a shorter row leaves the longer one's tail",
       80,
       {"\r", "long row 1\r", "short\r", kFlush, "next\r"},
       "\rshortrow 1\rnext\r"},
      {"before the first carriage return the column is not known",
       80,
       {"text", "one\r", "two\r"},
       "textone\rtwo\r"},
      {"a row split over writes",
       80,
       {"\rfirst\r", "sec", "ond\r", "th", kFlush, "ird\r"},
       "\rsecond\rthird\r"},
      {"rows as wide as the terminal go as they are",
       10,
       {"\r", "012345678\r", "0123456789\r", "ab\r"},
       "\r012345678\r0123456789\rab\r"},
      {"the width unknown", 0, {"\r", "ab\r", "c\r"}, "\rab\rc\r"},
      {"control and code page bytes end the holding back",
       80,
       {"\r", "row\r", "a\tb\r", "c\r", "d\x1b[2Je\r", "f\r", "\xDB\r", "g\r", "\a\n"},
       "\rrow\ra\tb\rc\rd\x1b[2Je\rf\r\xDB\rg\r\a\n"},
      {"a line feed inside a run of rows",
       80,
       {"\r", "one\rtwo\n", "three\r", "four\r"},
       "\rone\rtwo\nthree\rfour\r"},
      {"empty rows change nothing", 80, {"\r", "\r\r"}, "\r"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapsed(c.writes, c.width), c.sent) << c.what;
}

TEST(RowCollapser, ManyRowsBetweenTwoFlushesGoOutAsOne) {
  tools::RowCollapser rows;
  rows.set_width(80);
  std::string out;
  rows.write("\r", out);
  for (int i = 0; i < 10000; ++i)
    rows.write(std::string(i % 3 == 2 ? 69 : 60, 'a' + i % 26) + "\r", out);
  EXPECT_EQ(out, "\r");
  rows.flush(out);
  EXPECT_EQ(out, "\r" + std::string(60, 'a' + 9999 % 26) + std::string(9, 'a' + 9998 % 26) + "\r");
}

// Rows are looked at many characters at a time: a byte that ends the
// holding back counts wherever it stands, and a plain row of any length is
// held.
TEST(RowCollapser, EveryPlaceOfARowIsLookedAt) {
  const std::string odd("\a\t\b\x1b\x7f\x80\xDB\xFF\n\0", 10);
  for (std::size_t length = 1; length <= 100; ++length) {
    std::string row;
    for (std::size_t i = 0; i < length; ++i) row += static_cast<char>(' ' + (i * 7 + length) % 95);
    const std::string other(length, '~');
    EXPECT_EQ(collapsed({"\r", row + "\r", other + "\r"}, 128), "\r" + other + "\r") << length;
    for (std::size_t at = 0; at < length; ++at) {
      std::string with_odd = row;
      with_odd[at] = odd[(length + at) % odd.size()];
      EXPECT_EQ(collapsed({"\r", "y\r", with_odd + "\r"}, 128), "\ry\r" + with_odd + "\r")
          << length << " characters, the odd one at " << at;
    }
  }
}

// Random rows of every width around the terminal's, partly ended, with
// control bytes, code page bytes and message lines among them, in random
// writes and flushes.
std::vector<std::string> random_writes(std::mt19937& rng, std::size_t width) {
  auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const std::string kPlain = "ab .#0123456789";
  static const std::string kOdd("\a\t\b\x1b\x7f\x80\xDB\n\0\r", 10);
  std::vector<std::string> writes;
  for (int n = 0; n < 60; ++n) {
    std::string bytes;
    for (std::size_t pieces = 1 + pick(3); pieces > 0; --pieces) {
      if (pick(10) == 0) {
        bytes += "message\n";
        continue;
      }
      std::string row(pick(width + 3), ' ');
      for (char& c : row) c = kPlain[pick(kPlain.size())];
      if (!row.empty() && pick(8) == 0) row[pick(row.size())] = kOdd[pick(kOdd.size())];
      bytes += row;
      if (pick(5) != 0) bytes += '\r';
    }
    const std::size_t cut = pick(4) == 0 ? pick(bytes.size() + 1) : bytes.size();
    writes.push_back(bytes.substr(0, cut));
    if (cut < bytes.size()) writes.push_back(bytes.substr(cut));
    if (pick(4) == 0) writes.push_back(kFlush);
  }
  return writes;
}

TEST(RowCollapser, TerminalShowsTheSameAtEveryFlush) {
  std::mt19937 rng(20);
  for (bool wraps : {false, true})
    for (std::size_t width : {0, 1, 8, 20, 80}) {
      const std::size_t columns = width == 0 ? 80 : width;
      for (int sequence = 0; sequence < 200; ++sequence) {
        const std::vector<std::string> writes = random_writes(rng, columns);
        tools::RowCollapser rows;
        rows.set_width(width);
        ScreenModel every_byte(columns, wraps), sent(columns, wraps);
        std::string out;
        for (std::size_t i = 0; i <= writes.size(); ++i) {
          if (i < writes.size() && writes[i] != kFlush) {
            rows.write(writes[i], out);
            every_byte.put(writes[i]);
            continue;
          }
          rows.flush(out);
          sent.put(out);
          out.clear();
          ASSERT_EQ(sent.text(), every_byte.text())
              << (wraps ? "wrapping" : "not wrapping") << ", width " << width << ", sequence "
              << sequence << ", flush after write " << i;
        }
      }
    }
}

}  // namespace
