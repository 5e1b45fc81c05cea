// Work on the parts of a set done ahead by a few threads and taken in
// order. The parts of a set are independent: while the caller works through
// part k, the threads read and work out parts k + 1 onward. The caller
// keeps everything whose order shows (messages, status rows, files made),
// so what it writes is the same with or without the threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

// Threads the engine may use for work ahead; 0 does all work on the caller's
// thread, when it is waited for.
extern int work_threads;
constexpr int kWorkThreads = 3;
// The smallest set worked on by threads: for a smaller one, starting them
// costs more than the work they would take.
extern std::int64_t threaded_set_bytes;
constexpr std::int64_t kThreadedSetBytes = 1 << 20;

class work_ahead {
 public:
  // job(part, slot) does a part's work into the caller's storage `slot`
  // (below slots()), which stays the part's until it is released.
  work_ahead(int slots, std::function<void(int part, int slot)> job);
  // Waits for the jobs running; those not started are dropped.
  ~work_ahead();
  work_ahead(const work_ahead&) = delete;
  work_ahead& operator=(const work_ahead&) = delete;

  // Stops the threads of the work ahead in progress, if any: the program
  // is about to end, and no thread may still be reading a stream then.
  static void stop_running();

  // Lets threads take the parts asked for ahead when the set has at least
  // threaded_set_bytes; else each part is done when it is waited for.
  void use_threads(std::int64_t set_bytes) { threaded_ = set_bytes >= threaded_set_bytes; }
  // Whether parts asked for ahead are done by threads.
  bool threaded() const { return threaded_ && work_threads > 0; }

  int slots() const { return static_cast<int>(slots_.size()); }
  // Asks for part (numbers rising, at most slots() parts unreleased).
  void schedule(int part);
  // The slot with part's work done, done now when no thread has done it.
  int wait(int part);
  void release(int part);

 private:
  enum class state { free, queued, running, done };
  struct slot_state {
    int part = 0;
    std::atomic<state> now = state::free;  // changed under the lock, watched without it
  };
  void serve();
  void stop();

  std::function<void(int, int)> job_;
  std::vector<slot_state> slots_;
  std::deque<int> queue_;  // parts scheduled and not started
  std::atomic<std::size_t> queued_count_ = 0;  // its length, watched without the lock
  std::mutex mutex_;
  std::condition_variable queued_;  // for the threads: a part to do, or the end
  std::condition_variable done_;    // for the caller: a part done
  int awake_ = 0;  // threads not waiting for a part to be queued
  bool stopping_ = false;
  bool threaded_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace engine
