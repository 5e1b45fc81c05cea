// The list pickers, driven by keys on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "console/menu.h"
#include "console/menu_state.h"
#include "console/pickers.h"
#include "console/zoq.h"
#include "dispatch/output_types.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/console/ui_support.h"
#include "tests/platform/temp_dir.h"

namespace {

using namespace platform;
using ui_test::text_at;

// A white marker block on the red interior.
bool marked(int x, int y) {
  return platform::cell(x, y).ch == 0xDB && platform::cell(x, y).attr == 0x4F;
}

// Presets a category, a computer and two indexes that differ from what the tests choose, so that
// both a change and its absence can be seen.
class Pickers : public ::testing::Test {
 protected:
  void SetUp() override {
    console::reset_program();
    headless::start();
    std::strcpy(console::buf[console::kRowCategory], "HAM");
    std::strcpy(console::buf[console::kRowComputer], "ATARI");
    console::hh = 3;
    console::hc = 1;
  }
};

// One picker to open, with the part of the screen it covers as left, top, right and bottom; that
// part must look the same after Esc.
struct PickerCase {
  const char* name;
  std::function<int()> open;
  Rect saved;
};

TEST_F(Pickers, EscPutsTheScreenBackAndChangesNothing) {
  const PickerCase cases[] = {
      {"Send", console::Send, {9, 8, 53, 17}},
      {"Type", console::Type, {9, 8, 53, 17}},
      {"TypeGENERE", console::TypeGENERE, {1, 1, 80, 25}},
      {"TypeCOMPUTER", console::TypeCOMPUTER, {7, 8, 70, 17}},
  };
  for (const PickerCase& c : cases) {
    SCOPED_TRACE(c.name);
    window(1, 1, 80, 25);
    textattr(0x1E);
    // Writes 25 times 79 characters, 1975 of the 2000 cells, so nothing scrolls. The text shifts
    // by one column from line to line, which makes a box put back in the wrong place show up.
    for (int y = 1; y <= 25; ++y) cprintf("%-79.79s", "menu text under the box");
    gotoxy(7, 3);
    const std::string before = ui_test::snapshot(c.saved);
    // The marker is moved before Esc to show that moving alone stores nothing.
    headless::keys({key::kDown, key::kRight, key::kEsc});
    EXPECT_EQ(c.open(), -1);
    EXPECT_EQ(ui_test::snapshot(c.saved), before);
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 3);
    EXPECT_EQ(console::ii, 0);
    EXPECT_EQ(console::hh, 3);
    EXPECT_EQ(console::hc, 1);
    EXPECT_STREQ(console::buf[console::kRowCategory], "HAM");
    EXPECT_STREQ(console::buf[console::kRowComputer], "ATARI");
  }
}

TEST_F(Pickers, SendHasOneRowThatArrowsCannotLeave) {
  headless::keys({key::kDown, key::kRight, key::kDown});
  // Without Enter or Esc the picker runs out of keys while still open, so its box can be examined.
  EXPECT_THROW(console::Send(), headless::ScriptExhausted);
  EXPECT_EQ(text_at(10, 9, 19), "\xC9 Insert Type Send ");
  EXPECT_EQ(text_at(12, 10, 15), "Send Split File");
  // The markers still stand on the first row, in the first and last column.
  EXPECT_TRUE(marked(11, 10));
  EXPECT_TRUE(marked(51, 10));
  EXPECT_FALSE(marked(11, 11));

  // Starts from another value, so that the 0 below must come from Enter.
  console::ii = 3;
  headless::keys({key::kDown, key::kEnter});
  EXPECT_EQ(console::Send(), 0);
  EXPECT_EQ(console::ii, 0);
}

TEST_F(Pickers, TypeTakesTheMarkedRow) {
  // Five Downs give index 5, so the picker opens on its first row and not on the current hh of 3,
  // from where they would end at 6.
  headless::keys({key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(console::Type(), 0);
  EXPECT_EQ(console::hh, 5);
  EXPECT_STREQ(dispatch::kOutputTypes[console::hh].tipo, "Write new QVX.OK");

  headless::keys({key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown,
                  key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(console::Type(), 0);
  EXPECT_EQ(console::hh, 6) << "Down stops at the seventh row";
}

TEST_F(Pickers, CategoryGridAndMarker) {
  // The marker opens on the first cell, so two Downs lead to the third entry of the first column.
  headless::keys({key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(console::TypeGENERE(), 0);
  EXPECT_STREQ(console::buf[console::kRowCategory], "QORVA");

  // Six Rights reach the seventh column, a seventh does nothing.
  headless::keys({key::kRight, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight,
                  key::kRight});
  EXPECT_THROW(console::TypeGENERE(), headless::ScriptExhausted);
  EXPECT_EQ(text_at(5, 9, 69),
            " 4DOS      DATABASE  FILEDISK  INFO      PACKET    TCPIP     WINDBASE");
  EXPECT_EQ(text_at(5, 21, 69),
            " COSMO     FAX       HAM       OS2PROG   SSTV      WIN               ");
  EXPECT_TRUE(marked(65, 8));  // interior columns 61 and 70
  EXPECT_TRUE(marked(74, 8));
  EXPECT_FALSE(marked(55, 8));

  // Six Rights and nine Downs lead to the tenth row of the seventh column, its last filled cell.
  headless::keys({key::kRight, key::kRight, key::kRight, key::kRight, key::kRight, key::kRight,
                  key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown,
                  key::kDown, key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(console::TypeGENERE(), 0);
  EXPECT_STREQ(console::buf[console::kRowCategory], "WORD");
}

// Rows 11 to 14 of the seventh column hold no category. Enter there returns 0 like a real choice,
// but leaves the old category in place.
TEST_F(Pickers, EmptyCategoryCellsCloseWithoutChange) {
  for (int row = 11; row <= 14; ++row) {
    SCOPED_TRACE(row);
    for (int i = 0; i < 6; ++i) headless::keys({key::kRight});
    // Counts from 1 because the marker already stands on row 1: row 11 takes ten Downs.
    for (int i = 1; i < row; ++i) headless::keys({key::kDown});
    headless::keys({key::kEnter});
    EXPECT_EQ(console::TypeGENERE(), 0);
    EXPECT_STREQ(console::buf[console::kRowCategory], "HAM");
  }
}

TEST_F(Pickers, ComputerCells) {
  headless::keys({key::kEnter});
  EXPECT_EQ(console::TypeCOMPUTER(), 0) << "IBM is the first cell";
  EXPECT_STREQ(console::buf[console::kRowComputer], "IBM");

  // The hidden LINUX cell; the empty cell below it keeps the picker open.
  headless::keys({key::kRight, key::kDown, key::kDown, key::kEnter, key::kUp, key::kEnter});
  // The result is the index of the chosen cell, unlike the category picker's plain 0. Enter on the
  // empty cell must be passed over, or the picker would close before Up reaches LINUX.
  EXPECT_EQ(console::TypeCOMPUTER(), 8);
  EXPECT_STREQ(console::buf[console::kRowComputer], "LINUX");
  // The cell's caption is empty although Enter on it stores LINUX.
  EXPECT_STREQ(console::tipoC[8], "");

  headless::keys({key::kRight, key::kRight, key::kRight, key::kDown, key::kDown});
  EXPECT_THROW(console::TypeCOMPUTER(), headless::ScriptExhausted);
  EXPECT_EQ(text_at(9, 16, 60), " Standard MSX" + std::string(47, ' '));
  EXPECT_EQ(text_at(10, 13, 16), "COMMODOR C64-128");
  EXPECT_TRUE(marked(49, 12));  // interior columns 41 and 59
  EXPECT_TRUE(marked(67, 12));
}

// The menu makes TypeCOMPUTER's result the computer index; Esc keeps it.
TEST_F(Pickers, MenuRowEightSetsTheComputerIndex) {
  const TempDir cwd;  // the program's exit cleans its work files here
  console::hc = 0;
  for (int i = 0; i < 7; ++i) headless::keys({key::kDown});
  // The first visit picks LINUX with Right, Down and Enter. The next Enter opens the picker again
  // and Esc closes it with -1, which must not replace index 8; the last Esc leaves the menu.
  headless::keys({key::kEnter, key::kRight, key::kDown, key::kEnter, key::kEnter, key::kEsc,
                  key::kEsc});
  EXPECT_THROW(console::menu(), headless::ProgramExit);
  EXPECT_EQ(console::hc, 8);
  EXPECT_STREQ(console::buf[console::kRowComputer], "LINUX");
}

}  // namespace
