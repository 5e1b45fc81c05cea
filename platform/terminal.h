// The backend of the real program: the screen model drawn with ncursesw on
// the terminal's alternate screen, terminal keys turned into PC key values.
#pragma once

namespace platform::terminal {

// Installs the terminal backend; false (with a message on stderr) when
// standard input and output are no terminal, TERM names none that can place
// the cursor, or it cannot be set up. A terminal smaller than 80x25 is asked
// to grow. From then on every way out (platform::exit, exit(), SIGTERM,
// SIGHUP, SIGQUIT, and a crash) gives the operator's terminal back; Ctrl-C
// and SIGINT become an interrupt request (platform/system.h).
bool start();

}  // namespace platform::terminal
