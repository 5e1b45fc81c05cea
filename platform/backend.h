// What a backend provides to the host layer: keys, a seconds clock, sound,
// showing the screen model and ending the program. The terminal backend
// serves the real program, the headless one the tests.
#pragma once

#include <memory>

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool key_waiting() = 0;  // may wait a moment so that polling idles
  virtual int next_key() = 0;      // waits for a key; PC key value
  virtual long now() = 0;          // whole seconds
  virtual void sleep(unsigned seconds) = 0;
  virtual void beep() = 0;
  virtual void sound(unsigned hz) = 0;  // 0 = off
  // Shows the screen model; an unforced call may be skipped when the last
  // one was a moment ago (output in bursts).
  virtual void present(bool force) = 0;
  // Gives the terminal back and ends the process.
  [[noreturn]] virtual void exit(int code) = 0;
};

// Installs b as the backend (the headless one serves until a call).
void set_backend(std::unique_ptr<Backend> b);
Backend& backend();

}  // namespace platform
