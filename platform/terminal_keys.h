// What a key read from the terminal (curses) is as a PC key value.
#pragma once

namespace platform::terminal {

// function_key: ch is a curses key code (KEY_UP ...), else a character
// (Unicode). 0 for keys the PC keyboard has no value for.
int pc_key(bool function_key, unsigned ch);

}  // namespace platform::terminal
