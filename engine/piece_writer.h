// Writes the pieces the scan found into files it has just created, a few
// at a time on the work-ahead threads, while the caller makes the next
// files. The caller keeps everything whose order shows (the look at a name
// that exists, the question, every message), and learns of a failed write
// in the order the files were made: the files made after it are removed
// and the program ends as it would have at that write, so a run leaves what
// writing the files one by one leaves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/output.h"
#include "engine/work_ahead.h"

namespace engine {

// Writes text into out and closes it; false when a write failed. Text
// that is one piece goes out in one write.
bool write_pieces(unique_output out, const std::vector<std::string_view>& text);

class piece_writer {
 public:
  // set_bytes: what is to be written, which decides whether threads help.
  explicit piece_writer(std::int64_t set_bytes);

  // Writes text (which outlives the writer) into out, a file this run has
  // just created under name.
  void write(const char* name, unique_output out, const std::vector<std::string_view>& text);
  // Waits for every write handed over; call it before anything shows.
  void finish();

 private:
  struct job {
    unique_output out;
    const std::vector<std::string_view>* text = nullptr;
    std::optional<pending_output> made;  // removed when an earlier write fails
    bool ok = true;
  };
  void wait_oldest();

  std::vector<job> jobs_;
  work_ahead ahead_;
  int next_ = 0, oldest_ = 0;  // the next piece handed over; the oldest not waited for
};

}  // namespace engine
