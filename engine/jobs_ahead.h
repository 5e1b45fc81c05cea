// Numbered jobs done ahead by a few threads, in any order, while the caller
// goes through them in order: a job that no thread has begun when the
// caller comes to it is the caller's to do as it sees fit, so that a thread
// that starts late or is kept off a core never holds the caller up; and
// while the caller waits for one, it does those left at the end itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

namespace engine {

class jobs_ahead {
 public:
  // job(k) for k from first to count - 1, on `threads` threads; with none,
  // each job is done when it is waited for.
  jobs_ahead(std::size_t first, std::size_t count, int threads, std::function<void(std::size_t)> job);
  // Waits for the jobs running; those not begun are dropped.
  ~jobs_ahead();
  jobs_ahead(const jobs_ahead&) = delete;
  jobs_ahead& operator=(const jobs_ahead&) = delete;

  // True once job k is done; false when it is the caller's: no thread had
  // begun it, or the one that had ran out of memory.
  bool wait(std::size_t k);

 private:
  enum state : int { waiting, running, done, callers };
  void serve(const std::stop_token& stop);
  // Does the last job after k that no thread has begun; false when none is left.
  bool help_after(std::size_t k);

  std::function<void(std::size_t)> job_;
  std::vector<std::atomic<int>> states_;
  std::atomic<std::size_t> next_;  // the next job for a thread to take
  std::size_t last_;               // the caller's: it helps with the jobs below this one
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace engine
