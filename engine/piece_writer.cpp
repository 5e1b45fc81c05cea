#include "engine/piece_writer.h"

#include "engine/checked_write.h"

namespace engine {
namespace {

constexpr int kInFlight = 16;
constexpr std::size_t kGatherBuffer = 1 << 16;

}  // namespace

bool write_pieces(unique_output out, const std::vector<std::string_view>& text) {
  // Lines that arrived with other line ends are gathered in a buffer.
  const bool gathered = text.size() > 1;
  std::vector<char> buffer(gathered ? kGatherBuffer : 0);
  std::setvbuf(out.get(), buffer.data(), gathered ? _IOFBF : _IONBF, buffer.size());
  bool ok = true;
  for (std::string_view piece : text)
    ok = ok && std::fwrite(piece.data(), 1, piece.size(), out.get()) == piece.size();
  return close_output(out) == 0 && ok;
}

piece_writer::piece_writer(std::int64_t set_bytes)
    : jobs_(kInFlight), ahead_(kInFlight, [this](int, int slot) {
        job& j = jobs_[static_cast<std::size_t>(slot)];
        j.ok = write_pieces(std::move(j.out), *j.text);
      }) {
  ahead_.use_threads(set_bytes);
}

void piece_writer::write(const char* name, unique_output out, const std::vector<std::string_view>& text) {
  // Made pending before an earlier write is waited for, so that its
  // failure removes this file too.
  job& j = jobs_[static_cast<std::size_t>(next_ % kInFlight)];
  j.made.emplace(name, out.get());
  j.out = std::move(out);
  j.text = &text;
  ahead_.schedule(next_++);
  if (!ahead_.threaded())
    finish();
  else if (next_ - oldest_ == kInFlight)
    wait_oldest();
}

void piece_writer::finish() {
  while (oldest_ < next_) wait_oldest();
}

void piece_writer::wait_oldest() {
  job& j = jobs_[static_cast<std::size_t>(ahead_.wait(oldest_))];
  ahead_.release(oldest_++);
  j.made.reset();  // stays, whatever it holds, as it would have
  if (j.ok) return;
  // The files made after it stay pending: ending the program removes them.
  for (; oldest_ < next_; ++oldest_) {
    ahead_.wait(oldest_);
    ahead_.release(oldest_);
  }
  write_failed();
}

}  // namespace engine
