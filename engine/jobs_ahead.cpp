/*
 * Each job has an atomic state, and whoever moves it from waiting by compare-exchange owns the
 * job, so none is begun twice. Threads claim upwards through next_, while wait() claims the
 * caller's job or, when that one is running, helps from the end downwards.
 */
#include "engine/jobs_ahead.h"

#include <new>
#include <utility>

namespace engine {

jobs_ahead::jobs_ahead(std::size_t first, std::size_t count, int threads, std::function<void(std::size_t)> job)
    : job_(std::move(job)), states_(count), next_(first), last_(count) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this](const std::stop_token& stop) { serve(stop); });
}

jobs_ahead::~jobs_ahead() {
  for (std::jthread& thread : threads_) thread.request_stop();  // before any is joined
}

void jobs_ahead::serve(const std::stop_token& stop) {
  // next_ may run past the end; the size check then ends the thread.
  for (std::size_t k; !stop.stop_requested() && (k = next_.fetch_add(1)) < states_.size();) {
    int begun = waiting;
    if (!states_[k].compare_exchange_strong(begun, running)) continue;  // the caller's already
    int ended = done;
    try {
      job_(k);
    } catch (const std::bad_alloc&) {
      ended = callers;  // who does it again ends the program in the engine's way
    }
    // Release pairs with the acquire load in wait(), so the caller sees what the job wrote.
    states_[k].store(ended, std::memory_order_release);
    states_[k].notify_one();
  }
}

bool jobs_ahead::wait(std::size_t k) {
  if (threads_.empty()) {
    job_(k);
    return true;
  }
  int now = waiting;
  if (states_[k].compare_exchange_strong(now, callers)) return false;
  // The state is read again after each job helped with; the caller sleeps only when none is left
  // to claim.
  while ((now = states_[k].load(std::memory_order_acquire)) == running)
    if (!help_after(k)) states_[k].wait(running);
  return now == done;
}

bool jobs_ahead::help_after(std::size_t k) {
  while (last_ > k + 1) {
    std::atomic<int>& state = states_[--last_];
    int begun = waiting;
    if (!state.compare_exchange_strong(begun, running)) continue;
    job_(last_);
    // No notify: only the caller sleeps on a state, and it is busy here.
    state.store(done, std::memory_order_release);
    return true;
  }
  return false;
}

}  // namespace engine
