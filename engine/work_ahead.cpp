#include "engine/work_ahead.h"

namespace engine {

int work_threads = 3;

namespace {

work_ahead* running = nullptr;  // the engine does one operation at a time

}  // namespace

work_ahead::work_ahead(int slots, std::function<void(int part, int slot)> job)
    : job_(std::move(job)), slots_(static_cast<std::size_t>(slots)) {
  for (int i = 0; i < work_threads; ++i) threads_.emplace_back(&work_ahead::serve, this);
  running = this;
}

work_ahead::~work_ahead() {
  stop();
  if (running == this) running = nullptr;
}

void work_ahead::stop_running() {
  if (running) running->stop();
}

void work_ahead::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void work_ahead::schedule(int part) {
  slot_state& slot = slots_[static_cast<std::size_t>(part % slots())];
  {
    std::lock_guard lock(mutex_);
    if (slot.now != state::free) return;  // asked for already, or its slot still taken
    slot = {part, state::queued};
    if (threads_.empty()) return;
    queue_.push_back(part);
  }
  queued_.notify_one();
}

int work_ahead::wait(int part) {
  const int index = part % slots();
  slot_state& slot = slots_[static_cast<std::size_t>(index)];
  std::unique_lock lock(mutex_);
  if (slot.now == state::free || slot.part != part) slot = {part, state::queued};
  if (slot.now == state::queued) {
    // Not started: done here, as it is without threads.
    std::erase(queue_, part);
    slot.now = state::running;
    lock.unlock();
    job_(part, index);
    lock.lock();
    slot.now = state::done;
  }
  done_.wait(lock, [&] { return slot.now == state::done; });
  return index;
}

void work_ahead::release(int part) {
  std::lock_guard lock(mutex_);
  slot_state& slot = slots_[static_cast<std::size_t>(part % slots())];
  if (slot.part == part) slot.now = state::free;
}

void work_ahead::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const int part = queue_.front();
    queue_.pop_front();
    slot_state& slot = slots_[static_cast<std::size_t>(part % slots())];
    slot.now = state::running;
    lock.unlock();
    job_(part, part % slots());
    lock.lock();
    slot.now = state::done;
    done_.notify_one();
  }
}

}  // namespace engine
