#define NCURSES_NOMACROS
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include "platform/keyboard.h"

namespace {

using platform::terminal::pc_key;
namespace key = platform::key;

TEST(TerminalKeysTest, FunctionKeysGetTheirPcValues) {
  const struct {
    int curses, pc;
  } cases[] = {
      {KEY_UP, key::kUp},      {KEY_DOWN, key::kDown},   {KEY_LEFT, key::kLeft},    {KEY_RIGHT, key::kRight},
      {KEY_PPAGE, key::kPgUp}, {KEY_NPAGE, key::kPgDn},  {KEY_F(2), key::kF2},      {KEY_F(1), key::kF1},
      {KEY_F(10), 0x4400},     {KEY_ENTER, key::kEnter}, {KEY_C1, key::kOneKeypad}, {KEY_F(11), 0},
      {KEY_MOUSE, 0}};
  for (const auto& c : cases) EXPECT_EQ(pc_key(true, static_cast<unsigned>(c.curses)), c.pc) << c.curses;
}

// A character outside ASCII gets its code page 437 byte with no scan code: 0xE9 gives 0x82, while
// 0x4E2D, which that page lacks, gives 0.
TEST(TerminalKeysTest, CharactersGetTheirPcValues) {
  const struct {
    unsigned ch;
    int pc;
  } cases[] = {{'\r', key::kEnter},  {'\n', key::kEnter}, {0x1B, key::kEsc}, {0x7F, key::kBackspace},
               {'1', key::kOneMain}, {'q', 0x1071},       {0xE9, 0x82},      {0x2588, 0xDB},
               {0x4E2D, 0}};
  for (const auto& c : cases) EXPECT_EQ(pc_key(false, c.ch), c.pc) << c.ch;
}

}  // namespace
