#define NCURSES_NOMACROS
#include "terminal/terminal_keys.h"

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

// A keypad key with NumLock on, as the BIOS gives it: its scan code and
// the character it types.
constexpr int keypad(int scan, char c) { return scan << 8 | static_cast<unsigned char>(c); }

constexpr Mapping kFunctionKeys[] = {
    {KEY_UP, key::kUp},        {KEY_DOWN, key::kDown},   {KEY_LEFT, key::kLeft},
    {KEY_RIGHT, key::kRight},  {KEY_PPAGE, key::kPgUp},  {KEY_NPAGE, key::kPgDn},
    {KEY_HOME, key::kHome},    {KEY_END, key::kEnd},     {KEY_IC, key::kInsert},
    {KEY_DC, key::kDelete},    {KEY_ENTER, key::kEnter}, {KEY_BACKSPACE, key::kBackspace},
    // The keypad in application mode, where the terminal's description
    // names its keys.
    {KEY_A1, keypad(0x47, '7')}, {KEY_A3, keypad(0x49, '9')}, {KEY_B2, keypad(0x4C, '5')},
    {KEY_C1, key::kOneKeypad},   {KEY_C3, keypad(0x51, '3')},
};

// The keypad in application mode as the terminal sends it, ESC O and a
// final byte, for the keys no description names. Enter is the main one,
// as the BIOS gives it.
struct KeypadKey {
  char final;
  int pc;
};
constexpr KeypadKey kKeypadKeys[] = {
    {'p', keypad(0x52, '0')}, {'q', key::kOneKeypad},    {'r', keypad(0x50, '2')}, {'s', keypad(0x51, '3')},
    {'t', keypad(0x4B, '4')}, {'u', keypad(0x4C, '5')}, {'v', keypad(0x4D, '6')}, {'w', keypad(0x47, '7')},
    {'x', keypad(0x48, '8')}, {'y', keypad(0x49, '9')}, {'n', keypad(0x53, '.')}, {'j', keypad(0x37, '*')},
    {'k', keypad(0x4E, '+')}, {'m', keypad(0x4A, '-')}, {'o', keypad(0x35, '/')}, {'M', key::kEnter},
};

int keypad_key(const Read& r) {
  if (r.function_key) return 0;
  for (const KeypadKey& k : kKeypadKeys)
    if (r.ch == static_cast<unsigned char>(k.final)) return k.pc;
  return 0;
}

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
      if (ss3)
        k = keypad_key(burst[i + 2]);
      else if (!next.function_key)
        k = alt_key(next.ch);
      i = k != 0 && !ss3 ? i + 2 : sequence_end(burst, i + 1);
    } else {
      k = pc_key(r.function_key, r.ch);
      ++i;
    }
    if (k != 0) keys.push_back(k);
  }
  return keys;
}

}  // namespace platform::terminal
