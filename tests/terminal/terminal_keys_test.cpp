#define NCURSES_NOMACROS
#include "terminal/terminal_keys.h"

#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include <string>
#include <string_view>
#include <vector>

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
      {KEY_MOUSE, 0},          {KEY_A1, 0x4737},         {KEY_A3, 0x4939},          {KEY_B2, 0x4C35},
      {KEY_C3, 0x5133}};
  for (const auto& c : cases) EXPECT_EQ(pc_key(true, static_cast<unsigned>(c.curses)), c.pc) << c.curses;
}

TEST(TerminalKeysTest, CharactersGetTheirPcValues) {
  const struct {
    unsigned ch;
    int pc;
  } cases[] = {{'\r', key::kEnter},  {'\n', key::kEnter}, {0x1B, key::kEsc}, {0x7F, key::kBackspace},
               {'1', key::kOneMain}, {'q', 0x1071},       {0xE9, 0x82},      {0x2588, 0xDB},
               {0x4E2D, 0},          {0x80, 0}};  // U+0080 is a control, no key
  for (const auto& c : cases) EXPECT_EQ(pc_key(false, c.ch), c.pc) << c.ch;
}

// A burst as curses reads it: characters, and curses key codes.
platform::terminal::Read ch(unsigned c) { return {false, c}; }
platform::terminal::Read fkey(int code) { return {true, static_cast<unsigned>(code)}; }

std::vector<platform::terminal::Read> chars(std::string_view text) {
  std::vector<platform::terminal::Read> reads;
  for (const char c : text) reads.push_back(ch(static_cast<unsigned char>(c)));
  return reads;
}

TEST(TerminalKeysTest, OnlyALoneEscIsEscAltKeysGetTheirPcValuesOtherSequencesNothing) {
  const struct {
    std::vector<platform::terminal::Read> burst;
    std::vector<int> keys;
  } cases[] = {
      {chars("\x1B"), {key::kEsc}},
      {chars("\x1Bx"), {0x2D00}},  // Alt+X
      {chars("\x1BX"), {0x2D00}},
      {chars("\x1B" "a\x1B" "A\x1Bz\x1BZ"), {0x1E00, 0x1E00, 0x2C00, 0x2C00}},
      {chars("\x1Bq"), {0x1000}},
      {chars("\x1B" "1"), {0x7800}},  // Alt+1, not the browser's "1"
      {chars("\x1B="), {0x8300}},
      {chars("\x1BO"), {0x1800}},  // Alt+O when nothing follows
      {chars("a\x1Bxb"), {0x1E61, 0x2D00, 0x3062}},
      {chars("\x1B[200~"), {}},  // unknown CSI sequences
      {chars("\x1B[1;5Px"), {0x2D78}},
      {chars("\x1B[I"), {}},
      {chars("\x1B[1 @x"), {0x2D78}},  // an intermediate byte, the space, inside
      {chars("\x1B[?1;2cx"), {0x2D78}},
      {chars("\x1B[1;5"), {}},  // cut off by the burst's end
      {chars("\x1B[1\r"), {key::kEnter}},  // or by another key
      {chars("\x1BOPx"), {0x2D78}},  // SS3
      // The keypad in application mode: digits with NumLock, Enter the main one.
      {chars("\x1BOq"), {key::kOneKeypad}},
      {chars("\x1BOp\x1BOy\x1BOx"), {0x5230, 0x4939, 0x4838}},
      {chars("\x1BOM"), {key::kEnter}},
      {chars("\x1BOn\x1BOk\x1BOo"), {0x532E, 0x4E2B, 0x352F}},
      {{ch(0x1B), ch('O'), fkey(KEY_UP)}, {}},
      {chars("\x1B;"), {}},
      {chars("\x1B\x1B"), {}},
      {{ch(0x1B), fkey(KEY_UP)}, {}},  // Alt+Up
      {{ch(0x1B), ch(0x1B), fkey(KEY_UP), fkey(KEY_DOWN)}, {key::kDown}},
      {{fkey(KEY_F(2)), ch(0x1B)}, {key::kF2, key::kEsc}},
      {{ch(0x1B), ch(0x2588)}, {}},
      {{fkey(KEY_MOUSE), ch('q')}, {0x1071}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& r : c.burst) shown += r.function_key ? "<key>" : std::to_string(r.ch) + " ";
    EXPECT_EQ(platform::terminal::pc_keys(c.burst), c.keys) << shown;
  }
}

}  // namespace
