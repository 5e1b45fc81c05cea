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

// Ctrl-C: a request to end the program the orderly way. request_interrupt
// is safe in a signal handler; the handler given to on_interrupt runs at the
// next take_interrupt, which every key read and poll makes, so a request is
// taken only where the program stands between two whole steps.
void request_interrupt();
bool interrupt_requested();
void on_interrupt(void (*handler)());
void take_interrupt();
void forget_interrupt();  // no request pending and no handler, as at program start

}  // namespace platform
