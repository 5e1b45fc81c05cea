// Clock, sound, mouse and program end, as DOS and the BIOS gave them.
#pragma once

namespace platform {

long time();                   // whole seconds
void sleep(unsigned seconds);  // shows the screen first
void beep();                   // what "\a" on standard output does
void sound(unsigned hz);       // a tone until nosound; on a terminal one beep
void nosound();

// The terminal has no mouse pointer: showing and hiding it do nothing.
void mouse_show();
void mouse_hide();

// Ends the program with code, giving the operator's terminal back.
[[noreturn]] void exit(int code);

}  // namespace platform
