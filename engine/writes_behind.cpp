#include "engine/writes_behind.h"

#include <utility>

#include "engine/checked_write.h"
#include "engine/piece_writer.h"
#include "engine/run_state.h"
#include "engine/work_ahead.h"

namespace engine {
namespace {

writes_behind* running = nullptr;  // a scan writes behind one set at most

}  // namespace

bool writes_behind_at_the_last = false;

writes_behind::writes_behind() {
  running = this;
  hold_output(&writes_behind::on_held_print);
}

writes_behind::~writes_behind() {
  settle();
  if (running == this) running = nullptr;
}

bool writes_behind::write(const std::string& name, const std::vector<std::string_view>& text) {
  unique_output first;
  if (jobs_.empty()) {
    first = open_output(name.c_str(), output_mode::exclusive);
    if (!first) return false;
    if (!writes_behind_at_the_last) start();
  }
  {
    const std::lock_guard lock(mutex_);
    jobs_.emplace_back(name, text, held_mark(), std::move(first));
  }
  changed_.notify_one();
  return true;
}

void writes_behind::start() {
  for (int i = 0; i < work_threads; ++i) threads_.emplace_back(&writes_behind::serve, this);
}

void writes_behind::close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void writes_behind::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return next_ < jobs_.size() || closed_; });
    if (next_ == jobs_.size()) return;
    job& j = jobs_[next_++];
    lock.unlock();
    unique_output out = j.out ? std::move(j.out) : open_output(j.name.c_str(), output_mode::exclusive);
    if (out) {
      j.made.emplace(j.name, out.get());
      j.ok = write_pieces(std::move(out), *j.text);
    }
    lock.lock();
    ++done_;
    changed_.notify_all();
  }
}

void writes_behind::on_held_print() {
  writes_behind* w = running;
  if (!w) return;
  bool done;
  {
    const std::lock_guard lock(w->mutex_);
    done = w->closed_ && w->done_ == w->jobs_.size();
  }
  if (done) w->settle();
}

void writes_behind::settle() {
  if (std::exchange(settled_, true)) return;
  close();
  if (threads_.empty() && !jobs_.empty()) start();
  for (std::thread& t : threads_) t.join();
  running = nullptr;
  for (job& j : jobs_) {
    j.made.reset();  // stays, whatever it holds, as it would have
    if (j.ok) continue;
    // The files made after it stay pending: ending the program removes them.
    release_held_output(j.mark);
    write_failed();
  }
  release_held_output();
}

void settle_writes_behind() {
  if (running) running->settle();
}

}  // namespace engine
