// Ctrl-C and the Alt keys wherever the program waits for a key: the menu,
// every picker, editor, prompt and browser.
#include <gtest/gtest.h>

#include <filesystem>

#include "dispatch/workfiles.h"
#include "platform/cp437.h"
#include "platform/system.h"
#include "tests/console/support.h"
#include "tests/console/ui_support.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

class InterruptTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    TempDir::write("QVX.DAT", "QQ0AB 10000\r\n");  // a callsign, so that row 5 opens its editor
  }

  // A fresh run in which Enter on row opens its box (0: none, the menu).
  static void open(int row) {
    fresh_program();
    if (row > 0) enter_row(row);
  }

  // Ctrl-C while the box waits for a key. A box's wait returns the key
  // that came after, which is not acted on; the menu's poll sees none.
  static void interrupt(int row) {
    headless::probe([] { request_interrupt(); });
    if (row > 0) headless::keys({key::kEnter});
  }

  const std::string work_ = cp437::to_utf8(dispatch::kWorkDir);
};

constexpr struct {
  int row;
  const char* box;
} kBoxes[] = {
    {0, "the menu"},        {1, "send type"},    {2, "output type"},       {3, "callsign prompt"},
    {4, "file browser"},    {5, "label editor"}, {6, "split-size editor"}, {7, "category picker"},
    {8, "computer picker"}, {9, "destination"},  {10, "include browser"},
};

TEST_F(InterruptTest, CtrlCLeavesTheWayEscDoesOnTheMenu) {
  for (const auto& b : kBoxes) {
    SCOPED_TRACE(b.box);
    open(b.row);
    fs::create_directory(work_);
    TempDir::write(work_ + "/PART.P01", "x");
    interrupt(b.row);
    EXPECT_EQ(run_zoq(), 1);
    EXPECT_FALSE(fs::exists(work_));
    EXPECT_EQ(row_text(1), std::string(80, ' ')) << "the operator's screen is back";
    EXPECT_EQ(cursor_shape(), kCursorNormal);
    EXPECT_TRUE(headless::script_done());
  }
}

TEST_F(InterruptTest, AltKeysAreIgnored) {
  constexpr int kAltX = 0x2D00, kAltOne = 0x7800;
  for (const auto& b : kBoxes) {
    SCOPED_TRACE(b.box);
    open(b.row);
    std::string before;
    headless::probe([&] { before = ui_test::snapshot({1, 1, kScreenWidth, kScreenHeight}); });
    headless::keys({kAltX, kAltOne});
    headless::probe([&] { EXPECT_EQ(ui_test::snapshot({1, 1, kScreenWidth, kScreenHeight}), before); });
    interrupt(b.row);
    EXPECT_EQ(run_zoq(), 1);
    EXPECT_TRUE(headless::script_done());
  }
}

}  // namespace
