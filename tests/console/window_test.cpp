/*
 * Draws boxes and an input dialog on the headless screen, then checks cells, attributes, cursor
 * and the answer left in console::stringa. The fixture first resets the program and paints the
 * screen in one known attribute, because these functions change shared screen state. Keys and
 * probes are queued before the dialog is called, which uses them up while it runs.
 */
#include "console/window.h"

#include <gtest/gtest.h>

#include "console/menu_state.h"
#include "console/zoq.h"
#include "platform/cp437.h"
#include "platform/headless.h"
#include "platform/screen.h"

namespace {

using namespace platform;

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::reset_program();
    headless::start();
    // 0x3B differs from the shadow's 0 and the box's 0x4B, so an untouched cell can be recognised;
    // it is set before clrscr, which fills with the current attribute.
    textattr(0x3B);  // something for the shadow to cover
    clrscr();
  }
};

TEST_F(WindowTest, BoxFrameShadowAndInteriorLieWhereTheyShould) {
  console::win(" T ", 10, 9, 70, 13, 11, 4, 14);
  // The active window is the box less its frame: 10,9 to 70,13 becomes 11,10 to 69,12, and the
  // cursor position counts from there.
  const Rect in = active_window();
  EXPECT_EQ(in.left, 11);
  EXPECT_EQ(in.top, 10);
  EXPECT_EQ(in.right, 69);
  EXPECT_EQ(in.bottom, 12);
  EXPECT_EQ(wherex(), 1);
  EXPECT_EQ(wherey(), 1);
  EXPECT_EQ(text_attribute(), 0x4E);

  for (int y = 10; y <= 14; ++y) EXPECT_EQ(cell(9, y).attr, 0) << "left shadow, row " << y;
  for (int x = 9; x <= 69; ++x) EXPECT_EQ(cell(x, 14).attr, 0) << "bottom shadow, column " << x;
  // The shadow starts one row below the top and ends one column before the right edge, so these
  // cells keep the fill.
  EXPECT_EQ(cell(9, 9).attr, 0x3B);
  EXPECT_EQ(cell(70, 14).attr, 0x3B);
  EXPECT_EQ(cell(71, 10).attr, 0x3B);

  EXPECT_EQ(cell(10, 9).ch, static_cast<unsigned char>(cp437::kDoubleTopLeft));
  EXPECT_EQ(cell(70, 9).ch, static_cast<unsigned char>(cp437::kDoubleTopRight));
  EXPECT_EQ(cell(10, 13).ch, static_cast<unsigned char>(cp437::kDoubleBottomLeft));
  EXPECT_EQ(cell(70, 13).ch, static_cast<unsigned char>(cp437::kDoubleBottomRight));
  EXPECT_EQ(cell(40, 13).ch, static_cast<unsigned char>(cp437::kDoubleHorizontal));
  EXPECT_EQ(cell(70, 11).ch, static_cast<unsigned char>(cp437::kDoubleVertical));
  EXPECT_EQ(row_text(9).substr(10, 4), " T \xCD");
  EXPECT_EQ(cell(10, 9).attr, 0x4B);
  EXPECT_EQ(cell(40, 11).ch, ' ');
  EXPECT_EQ(cell(40, 11).attr, 0x4B);
}

TEST_F(WindowTest, ABoxDownToRow24DoesNotScroll) {
  // The shadow falls on row 25; a scroll there would lift the corner off row 20.
  console::win("X", 3, 20, 79, 24, 14, 1, 15);
  EXPECT_EQ(cell(3, 20).ch, static_cast<unsigned char>(cp437::kDoubleTopLeft));
  EXPECT_EQ(cell(4, 20).ch, 'X');
  EXPECT_EQ(cell(79, 24).ch, static_cast<unsigned char>(cp437::kDoubleBottomRight));
  EXPECT_EQ(cell(3, 24).ch, static_cast<unsigned char>(cp437::kDoubleBottomLeft));
  EXPECT_EQ(cell(3, 25).attr, 0) << "the shadow row";
}

TEST_F(WindowTest, InputShowsTheOldValueAndAnswersInUpperCase) {
  headless::probe([] {
    EXPECT_EQ(row_text(11).substr(10, 22), "                      ");
    EXPECT_EQ(row_text(12).substr(10, 22), " OLD Callsign: QQ0AB  ");
    EXPECT_EQ(row_text(13).substr(10, 15), " NEW Callsign: ");
    EXPECT_EQ(cursor_shape(), kCursorNormal);
  });
  headless::type("sb qall @ita-9\r");
  console::input(" Insert Callsign ", "QQ0AB", "\r\n OLD Callsign:", "NEW Callsign: ", 10, 10, 50, 17, 11, 4,
                 14);
  EXPECT_STREQ(console::stringa, "SB QALL @ITA-9");
  EXPECT_TRUE(headless::script_done());
  EXPECT_EQ(cursor_shape(), kCursorHidden);

  // Enter alone answers with an empty string, not with the old value.
  headless::type("\r");
  console::input("t", "old", "a", "b", 10, 10, 50, 17, 11, 4, 14);
  EXPECT_STREQ(console::stringa, "");
}

}  // namespace
