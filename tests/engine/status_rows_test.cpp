// Status rows and line lists are put together by hand; they must come out
// as the printf formats they stand for, whatever the widths and values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "engine/decoder.h"
#include "engine/row_text.h"
#include "support.h"

namespace {

// The values go to snprintf unchecked, so their types must match the format: long for %ld, int for
// a * width. Text past 511 characters would be cut.
std::string printed(const char* format, auto... values) {
  char text[512];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Values on both sides of a column's width, such as 999 and 1000 for three, and LONG_MIN, whose
// positive counterpart does not fit in a long.
const long kValues[] = {0, 7, -7, 99, 100, 999, 1000, 123456, 999999, 1000000, -123456, 1234567890123L,
                        LONG_MAX, LONG_MIN};

TEST(RowText, NumbersAndTextsAsPrintfHasThem) {
  // A width is a minimum: 1000 in a column of 3 still prints four digits. 25 is the widest, hence
  // the room for 25 in the buffers below.
  for (std::size_t width : {0, 1, 3, 6, 12, 25}) {
    for (long v : kValues) {
      engine::row_text row;
      row.right(v, width);
      EXPECT_EQ(row.view(), printed("%*ld", static_cast<int>(width), v)) << v << " in " << width;
      char out[engine::right_room(25)];
      // The call's return value bounds the string, so out needs no terminating zero.
      EXPECT_EQ(std::string(out, engine::put_right(out, v, width)), printed("%*ld", static_cast<int>(width), v));
    }
    for (unsigned long v : {0UL, 9UL, 0xAUL, 0x1FFUL, 0xFFFUL, 0x1000UL, 0xFFFFUL, 0x1FE00UL, ULONG_MAX}) {
      char out[engine::right_room(25)];
      EXPECT_EQ(std::string(out, engine::put_hex(out, v, width)), printed("%0*lX", static_cast<int>(width), v));
    }
    // "twelve_chars" fills the column of 12 exactly, and the last text is longer than every width
    // and must come out whole.
    for (const char* text : {"", "a", "big.p01", "twelve_chars", "a-name-longer-than-its-column"}) {
      engine::row_text row;
      row.left(text, width);
      EXPECT_EQ(row.view(), printed("%-*s", static_cast<int>(width), text)) << text << " in " << width;
    }
  }
}

class ProgressRow : public engine_test::EngineTest {};

TEST_F(ProgressRow, IsTheDecodersPrintfFormat) {
  struct Row {
    const char* name;
    int part, of;
    long errors, rebuilt;
    const char* status;
  };
  // The order matters: rows repeat or change the name and part of the row before, so a column
  // wrongly carried over would show.
  const Row rows[] = {
      {"big.p01", 1, 255, 0, 0, "decoding..."},
      {"big.p01", 1, 255, 0, 1, "### rebuilding a line ###"},  // same part: its columns kept
      {"big.p02", 2, 255, 12, 130560, "done..."},
      {"x.qvl", 1, 1, 1234567, -5, "a status longer than its thirty characters"},
      {"a-very-long-name.p01", 1000, -1, LONG_MAX, LONG_MIN, ""},
      {"big.p02", 2, 255, 3, 4, "decoding..."},  // back to an earlier name and part
  };
  std::string expected;
  for (const Row& r : rows) {
    engine::progress(r.name, r.part, r.of, r.errors, r.rebuilt, r.status);
    expected += printed("%-12s %3d %3d %6ld  %6ld   %-30s\r", r.name, r.part, r.of, r.errors, r.rebuilt,
                        r.status);
  }
  // Compared once after all rows, since output gathers every call's text, each row ending in a
  // carriage return.
  EXPECT_EQ(output, expected);
}

}  // namespace
