// The backend of the tests: keys from a script, a fake clock that only
// sleep and pauses advance, recorded beeps and tones, the screen read from
// the model (platform/screen.h).
#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace platform::headless {

// platform::exit under the headless backend: thrown, so a test sees the code.
struct ProgramExit {
  int code;
};

// A read that waits for a key when the script has none left.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script exhausted") {}
};

struct Tone {
  unsigned hz;
  long seconds;
};

// Installs a fresh headless backend and resets the host layer (platform/reset.h).
void start(long clock = 1'000'000'000);

void keys(std::initializer_list<int> values);
void type(std::string_view text);  // each character as its key ("\r" Enter)
// The next polls see no key until the clock has moved on by seconds. Once
// the script is empty every poll moves the clock on by one second, so idle
// timers run out; a wait for a key then throws ScriptExhausted.
void pause(long seconds);
// Runs check when the program next looks for a key at this point of the
// script (to read the screen while the program runs).
void probe(std::function<void()> check);

long now();
int beeps();
const std::vector<Tone>& tones();
bool script_done();

}  // namespace platform::headless
