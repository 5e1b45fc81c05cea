#include "engine/work_ahead.h"

namespace engine {

int work_threads = kWorkThreads;
std::int64_t threaded_set_bytes = kThreadedSetBytes;

namespace {

work_ahead* running = nullptr;  // the engine does one operation at a time

// Waking a thread that sleeps takes about as long as a part's work, so a
// thread watches for a while (some 50 microseconds) before it sleeps.
template <typename Ready>
void watch(Ready ready) {
  for (int round = 0; round < 2000 && !ready(); ++round) {
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace

work_ahead::work_ahead(int slots, std::function<void(int part, int slot)> job)
    : job_(std::move(job)), slots_(static_cast<std::size_t>(slots)) {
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
    queued_count_ = 0;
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
    slot.part = part;
    slot.now = state::queued;
    if (stopping_ || !threaded_ || work_threads == 0) return;
    // The threads start with the first part asked for ahead: a file of one
    // part costs no thread.
    if (threads_.empty()) {
      for (int i = 0; i < work_threads; ++i) threads_.emplace_back(&work_ahead::serve, this);
      awake_ = work_threads;
    }
    queue_.push_back(part);
    queued_count_ = queue_.size();
    // A thread that is awake comes to the queue before it sleeps: waking
    // another costs the caller a system call and, on a virtual machine,
    // often longer than the part's work, so one is woken only for parts
    // that those awake leave waiting.
    if (queue_.size() <= static_cast<std::size_t>(awake_)) return;
  }
  queued_.notify_one();
}

int work_ahead::wait(int part) {
  const int index = part % slots();
  slot_state& slot = slots_[static_cast<std::size_t>(index)];
  std::unique_lock lock(mutex_);
  if (slot.now == state::free || slot.part != part) {
    slot.part = part;
    slot.now = state::queued;
  }
  if (slot.now == state::queued) {
    // Not started: done here, as it is without threads.
    std::erase(queue_, part);
    queued_count_ = queue_.size();
    slot.now = state::running;
    lock.unlock();
    job_(part, index);
    lock.lock();
    slot.now = state::done;
  }
  if (slot.now != state::done) {
    lock.unlock();
    watch([&] { return slot.now == state::done; });
    lock.lock();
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
    if (queue_.empty() && !stopping_) {
      lock.unlock();
      watch([&] { return queued_count_ != 0; });
      lock.lock();
    }
    if (queue_.empty() && !stopping_) {
      --awake_;
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      ++awake_;
    }
    if (stopping_) return;
    const int part = queue_.front();
    queue_.pop_front();
    queued_count_ = queue_.size();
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
