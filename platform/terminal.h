// The backend of the real program: the screen model drawn with ncursesw on
// the terminal's alternate screen, terminal keys turned into PC key values.
#pragma once

namespace platform::terminal {

// Installs the terminal backend; false (with a message on stderr) when
// standard input and output are no terminal or it cannot be set up. From
// then on every way out (platform::exit, exit(), SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, and a crash) gives the operator's terminal back.
bool start();

}  // namespace platform::terminal
