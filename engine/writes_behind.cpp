/*
 * Queues the files of a set as jobs and hands them to jobs_ahead once the set is closed, while
 * output stays held. The files may be finished in any order, but settle goes through the results
 * in queue order, so held output and a write error appear as in one-by-one writing. Settling
 * happens once: by call, on a held print, or at destruction.
 */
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
  if (jobs_.empty() && !(first = open_output(name.c_str(), output_mode::exclusive))) return false;
  jobs_.emplace_back(name, text, held_mark(), std::move(first));
  return true;
}

void writes_behind::close() {
  // The job count is fixed here, so every write has to come before this.
  if (!ahead_) ahead_.emplace(0, jobs_.size(), writes_behind_at_the_last ? 0 : work_threads, [this](std::size_t k) { write_file(k); });
}

void writes_behind::write_file(std::size_t k) {
  job& j = jobs_[k];
  unique_output out = j.out ? std::move(j.out) : open_output(j.name.c_str(), output_mode::exclusive);
  if (out) {
    j.made.emplace(j.name, out.get());
    j.ok = write_pieces(std::move(out), *j.text);
  }
  // Counts failed files too: it tells on_held_print that settling will not block, not that all
  // went well.
  ++written_;
}

void writes_behind::on_held_print() {
  if (writes_behind* w = running; w && w->ahead_ && w->written_ == w->jobs_.size()) w->settle();
}

void writes_behind::settle() {
  // Set first, so that a later call, such as the destructor's, does nothing.
  if (std::exchange(settled_, true)) return;
  close();
  for (std::size_t k = 0; k < jobs_.size(); ++k)
    if (!ahead_->wait(k)) write_file(k);  // no thread had begun it
  ahead_.reset();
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
