/*
 * Writes through the text-screen calls and reads the result back as row text, single cells or
 * block copies. Each test begins with a new headless session; after that the window, cursor and
 * attribute carry over from call to call. Cursor positions count from 1 inside the window, while
 * the reading calls use screen coordinates.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless.h"

namespace {

using namespace platform;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::start(); }
  static std::string text(int left, int right, int y) {
    return row_text(y).substr(left - 1, right - left + 1);
  }
};

TEST_F(ScreenTest, OutputWrapsAtTheRightEdgeAndScrollsBelowTheLastRow) {
  window(10, 5, 14, 7);
  textattr(0x1E);
  clrscr();
  cputs("abcdefgh");
  EXPECT_EQ(text(10, 14, 5), "abcde");
  EXPECT_EQ(text(10, 14, 6), "fgh  ");
  // Eight characters in a window five wide: three land on row 2, which leaves the cursor at column
  // 4.
  EXPECT_EQ(wherex(), 4);
  EXPECT_EQ(wherey(), 2);

  cputs("ijklmnop");  // fills rows 2 and 3; the last cell scrolls at once
  EXPECT_EQ(text(10, 14, 5), "fghij");
  EXPECT_EQ(text(10, 14, 6), "klmno");
  EXPECT_EQ(text(10, 14, 7), "p    ");
  EXPECT_EQ(cell(12, 7).attr, 0x1E);  // the new row in the current colours
  EXPECT_EQ(text(9, 15, 4), "       ") << "outside the window nothing moves";
}

TEST_F(ScreenTest, CarriageReturnAndLineFeedMoveSeparately) {
  window(1, 1, 20, 3);
  cputs("abc\ndef\r\nxy\rZ");
  EXPECT_EQ(text(1, 6, 1), "abc   ");
  EXPECT_EQ(text(1, 6, 2), "   def");
  EXPECT_EQ(text(1, 6, 3), "Zy    ");
  cputs("\n");  // below the last row: scrolls, same column
  EXPECT_EQ(text(1, 6, 2), "Zy    ");
  EXPECT_EQ(wherex(), 2);
  EXPECT_EQ(wherey(), 3);
}

TEST_F(ScreenTest, StandardOutputTakesLineFeedAsNewLineAndBeeps) {
  window(5, 5, 30, 10);
  gotoxy(4, 2);
  // Window column 4, row 2 is screen column 8, row 6; the line feed returns to screen column 5.
  write_stdout("one\ntwo\a\a");
  EXPECT_EQ(text(8, 10, 6), "one");
  EXPECT_EQ(text(5, 7, 7), "two");
  EXPECT_EQ(headless::beeps(), 2);
}

TEST_F(ScreenTest, ColoursCompose) {
  textcolor(14);
  textbackground(1);
  EXPECT_EQ(text_attribute(), 0x1E);
  textbackground(9);  // backgrounds are 0-7
  EXPECT_EQ(text_attribute(), 0x1E);
  textattr(0x4F);
  textcolor(10);
  EXPECT_EQ(text_attribute(), 0x4A);
}

TEST_F(ScreenTest, InvalidWindowAndCursorPositionsAreIgnored) {
  window(3, 3, 10, 6);
  // Each breaks one limit: left below 1, right before left, column 81, row 26.
  for (const Rect r : {Rect{0, 1, 10, 5}, Rect{5, 5, 4, 6}, Rect{1, 1, 81, 25}, Rect{1, 1, 80, 26}}) {
    window(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(active_window().left, 3);
    EXPECT_EQ(active_window().bottom, 6);
  }
  gotoxy(2, 2);
  // The window is 8 by 4, so column 9 here and row 5 below are each one too far.
  gotoxy(9, 1);
  gotoxy(1, 5);
  EXPECT_EQ(wherex(), 2);
  EXPECT_EQ(wherey(), 2);
}

TEST_F(ScreenTest, GettextAndPuttextSaveAndRestoreARectangle) {
  std::vector<unsigned char> whole(kScreenBytes);
  textattr(0x47);
  gotoxy(79, 25);
  cputs("Q");
  ASSERT_EQ(gettext(1, 1, 80, 25, whole.data()), 1);
  // A cell is two bytes, character then attribute, and column 79 is the last cell but one, hence 4
  // from the end.
  EXPECT_EQ(whole[kScreenBytes - 4], 'Q');
  EXPECT_EQ(whole[kScreenBytes - 3], 0x47);

  unsigned char box[2 * 3 * 2];
  window(1, 1, 80, 25);
  gotoxy(10, 10);
  cputs("abc");
  gotoxy(10, 11);
  cputs("def");
  ASSERT_EQ(gettext(10, 10, 12, 11, box), 1);
  clrscr();
  ASSERT_EQ(puttext(20, 2, 22, 3, box), 1);
  EXPECT_EQ(text(20, 22, 2), "abc");
  EXPECT_EQ(text(20, 22, 3), "def");
  EXPECT_EQ(gettext(0, 1, 3, 3, box), 0);
  EXPECT_EQ(puttext(79, 25, 81, 25, box), 0);
}

}  // namespace
