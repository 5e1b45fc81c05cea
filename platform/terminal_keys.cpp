#define NCURSES_NOMACROS
#include "platform/terminal_keys.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <string_view>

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

constexpr unsigned kEscape = 0x1B;
constexpr std::string_view kAltDigitKeys = "1234567890-=";  // Alt gives scan codes 0x78-0x83
constexpr int kAltDigitShift = 0x76;

bool is_char(const Read& r, unsigned c) { return !r.function_key && r.ch == c; }

// Alt with a letter is the letter key's scan code and character 0; with a
// digit, - or = the scan codes 0x78 to 0x83. 0 for other characters.
int alt_key(unsigned ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch >= 'a' && ch <= 'z') return key::for_char(static_cast<unsigned char>(ch)) & 0xFF00;
  if (ch < 0x80 && kAltDigitKeys.find(static_cast<char>(ch)) != std::string_view::npos)
    return ((key::for_char(static_cast<unsigned char>(ch)) >> 8) + kAltDigitShift) << 8;
  return 0;
}

// The reads from i on that one sequence begun by ESC takes: i is the read
// after the ESC. CSI ("ESC [") runs to its final byte, SS3 ("ESC O") takes
// one more read, ESC ESC a whole sequence after it.
std::size_t sequence_end(const std::vector<Read>& burst, std::size_t i) {
  if (i >= burst.size()) return i;
  const Read& r = burst[i];
  if (is_char(r, kEscape)) return sequence_end(burst, i + 1);
  if (is_char(r, '[')) {
    for (++i; i < burst.size(); ++i) {
      const Read& p = burst[i];
      if (p.function_key || p.ch < 0x20 || p.ch > 0x3F) break;  // parameters and intermediates
    }
    return i < burst.size() && !burst[i].function_key && burst[i].ch >= 0x40 && burst[i].ch <= 0x7E ? i + 1
                                                                                                  : i;
  }
  if (is_char(r, 'O')) return std::min(i + 2, burst.size());
  return i + 1;
}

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

std::vector<int> pc_keys(const std::vector<Read>& burst) {
  std::vector<int> keys;
  for (std::size_t i = 0; i < burst.size();) {
    const Read& r = burst[i];
    int k = 0;
    if (is_char(r, kEscape) && i + 1 < burst.size()) {
      const Read& next = burst[i + 1];
      const bool ss3 = is_char(next, 'O') && i + 2 < burst.size();  // else Alt+O
      k = next.function_key || ss3 ? 0 : alt_key(next.ch);
      i = k != 0 ? i + 2 : sequence_end(burst, i + 1);
    } else {
      k = pc_key(r.function_key, r.ch);
      ++i;
    }
    if (k != 0) keys.push_back(k);
  }
  return keys;
}

}  // namespace platform::terminal
