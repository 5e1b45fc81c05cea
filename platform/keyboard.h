// The PC keyboard as the BIOS gave it (scan code * 256 + character code),
// and line input with echo on the screen model.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

namespace key {
constexpr int kEsc = 0x011B;
constexpr int kEnter = 0x1C0D;
constexpr int kBackspace = 0x0E08;
constexpr int kTab = 0x0F09;
constexpr int kF1 = 0x3B00;
constexpr int kF2 = 0x3C00;
constexpr int kUp = 0x4800;
constexpr int kDown = 0x5000;
constexpr int kLeft = 0x4B00;
constexpr int kRight = 0x4D00;
constexpr int kPgUp = 0x4900;
constexpr int kPgDn = 0x5100;
constexpr int kHome = 0x4700;
constexpr int kEnd = 0x4F00;
constexpr int kInsert = 0x5200;
constexpr int kDelete = 0x5300;
constexpr int kOneMain = 0x0231;    // "1" on the main row
constexpr int kOneKeypad = 0x4F31;  // "1" on the keypad with NumLock

// The key value the main keys of a US keyboard give for character c
// (CR is Enter, ESC is Esc); characters of no key get scan code 0.
int for_char(unsigned char c);
}  // namespace key

// 1: non-zero while a key waits. 0: waits for the next key, removes it and
// returns its value.
int bioskey(int cmd);

// One key without echo: its character code; an extended key gives 0 first
// and its scan code at the next call.
int getch();

// Forgets the second half of an extended key getch has not given yet (a
// fresh backend starts with it).
void reset_keyboard();

// The longest answer a line read keeps.
constexpr std::size_t kLineMax = 79;

// One line with echo at the cursor; Backspace edits, Enter ends it (echoed
// as CR LF, not stored). Keys beyond max characters are refused with a beep.
std::string gets(std::size_t max = kLineMax);

// cscanf("%s"): blanks and line ends are skipped, then one word is read with
// echo up to the next blank or Enter.
std::string cscanf_word(std::size_t max = kLineMax);

}  // namespace platform
