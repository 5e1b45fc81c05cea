/*
 * Plays a scripted list of keys to the program against a simulated clock, so nothing waits in real
 * time. Tests append steps to one queue, and key_waiting and next_key consume it from the front,
 * running probes as they reach them. The free functions work on the current instance, which self
 * starts on first use.
 */
#include "platform/headless.h"

#include <deque>
#include <functional>
#include <memory>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/reset.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform::headless {
namespace {

// An entry is a key, a pause of that many seconds, or a probe to run.
struct Step {
  int key;
  long pause;
  std::function<void()> probe;
};

// Polls of an empty script before a modal loop is taken to wait forever.
constexpr int kIdlePollLimit = 24 * 3600;

class Headless final : public Backend {
 public:
  explicit Headless(long clock) : clock_(clock) {}

  bool key_waiting() override {
    run_probes();
    if (script_.empty()) {
      // The count is not reset by later keys, so the limit covers all idle polls of this instance.
      if (++idle_polls_ > kIdlePollLimit) throw ScriptExhausted();
      ++clock_;
      return false;
    }
    Step& head = script_.front();
    // A pause of 3 answers three polls with no key; the fourth sees the next step.
    if (head.pause > 0) {
      --head.pause;
      ++clock_;
      if (head.pause == 0) script_.pop_front();
      return false;
    }
    return true;
  }

  int next_key() override {
    // A waiting read jumps over what is left of a pause, then runs the probes behind it.
    for (run_probes(); !script_.empty() && script_.front().pause > 0; run_probes()) {
      clock_ += script_.front().pause;
      script_.pop_front();
    }
    if (script_.empty()) throw ScriptExhausted();
    const int k = script_.front().key;
    script_.pop_front();
    return k;
  }

  long now() override { return clock_; }
  void sleep(unsigned seconds) override { clock_ += seconds; }
  void beep() override { ++beeps_; }

  void sound(unsigned hz) override {
    // A tone is recorded when the next call ends it, so one still sounding is not in the list.
    if (tone_hz_ != 0) tones_.push_back(Tone{tone_hz_, clock_ - tone_start_});
    tone_hz_ = hz;
    tone_start_ = clock_;
  }

  void present(bool) override {}
  [[noreturn]] void exit(int code) override { throw ProgramExit{code}; }

  void run_probes() {
    while (!script_.empty() && script_.front().probe) {
      // The step is removed before its probe runs, so the probe may add steps or throw.
      const auto probe = std::move(script_.front().probe);
      script_.pop_front();
      probe();
    }
  }

  std::deque<Step> script_;
  long clock_;
  int beeps_ = 0;
  int idle_polls_ = 0;
  std::vector<Tone> tones_;
  unsigned tone_hz_ = 0;
  long tone_start_ = 0;
};

Headless* current = nullptr;

Headless& self() {
  if (!current) start();
  return *current;
}

}  // namespace

void start(long clock) {
  auto b = std::make_unique<Headless>(clock);
  current = b.get();
  set_backend(std::move(b));
  platform::reset();
}

void keys(std::initializer_list<int> values) {
  for (const int k : values) self().script_.push_back(Step{k, 0, {}});
}

void type(std::string_view text) {
  for (const char c : text)
    self().script_.push_back(Step{key::for_char(static_cast<unsigned char>(c)), 0, {}});
}

void pause(long seconds) {
  // A step with a zero pause would be read as key 0.
  if (seconds > 0) self().script_.push_back(Step{0, seconds, {}});
}

void probe(std::function<void()> check) { self().script_.push_back(Step{0, 0, std::move(check)}); }

long now() { return self().clock_; }
int beeps() { return self().beeps_; }
const std::vector<Tone>& tones() { return self().tones_; }
bool script_done() { return self().script_.empty(); }

}  // namespace platform::headless
