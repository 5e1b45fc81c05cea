// What a key read from the terminal (curses) is as a PC key value.
#pragma once

#include <vector>

namespace platform::terminal {

// function_key: ch is a curses key code (KEY_UP ...), else a character
// (Unicode). 0 for keys the PC keyboard has no value for.
int pc_key(bool function_key, unsigned ch);

// One read from curses, as for pc_key.
struct Read {
  bool function_key;
  unsigned ch;
};

// The PC key values of the reads of one burst (all that was waiting, read
// without a pause). A terminal sends Alt+X as ESC and "x", so only an ESC
// that ends the burst is the Esc key; ESC and a letter or digit give that
// key with Alt (Alt+X is 0x2D00); ESC and anything else starts a sequence
// this keyboard has no key for, which gives nothing. Keys without a PC
// value are left out.
std::vector<int> pc_keys(const std::vector<Read>& burst);

}  // namespace platform::terminal
