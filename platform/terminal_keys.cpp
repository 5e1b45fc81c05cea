#define NCURSES_NOMACROS
#include "platform/terminal_keys.h"

#include <ncursesw/curses.h>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace platform::terminal {
namespace {

struct Mapping {
  int curses;
  int pc;
};

constexpr Mapping kFunctionKeys[] = {
    {KEY_UP, key::kUp},        {KEY_DOWN, key::kDown},   {KEY_LEFT, key::kLeft},
    {KEY_RIGHT, key::kRight},  {KEY_PPAGE, key::kPgUp},  {KEY_NPAGE, key::kPgDn},
    {KEY_HOME, key::kHome},    {KEY_END, key::kEnd},     {KEY_IC, key::kInsert},
    {KEY_DC, key::kDelete},    {KEY_ENTER, key::kEnter}, {KEY_BACKSPACE, key::kBackspace},
    {KEY_C1, key::kOneKeypad},  // keypad 1 in application mode: NumLock on
};

constexpr int kFunctionKeyCount = 10;  // F1-F10 have consecutive scan codes

}  // namespace

int pc_key(bool function_key, unsigned ch) {
  if (function_key) {
    const int code = static_cast<int>(ch);
    if (code >= KEY_F(1) && code < KEY_F(1) + kFunctionKeyCount) return key::kF1 + ((code - KEY_F(1)) << 8);
    for (const Mapping& m : kFunctionKeys)
      if (m.curses == code) return m.pc;
    return 0;
  }
  if (ch == '\n' || ch == '\r') return key::kEnter;
  if (ch == 0x7F || ch == '\b') return key::kBackspace;
  if (ch < 0x80) return key::for_char(static_cast<unsigned char>(ch));
  const auto byte = cp437::from_unicode(static_cast<char32_t>(ch));
  return byte ? *byte : 0;
}

}  // namespace platform::terminal
