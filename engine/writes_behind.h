// The part files of a large set the scan found, written behind its decode.
// Making some hundred files in one directory costs the file system half a
// decode, one file at a time, and the decode needs none of them: it reads
// the pieces from memory (current_listing). What shows stays what writing
// the files one by one before the decode shows: every message and row is
// held (hold_output) until every file is written; whatever cannot be
// undone (the decoded file taking its name, a question, the end of the
// program) first waits for the files (settle_writes_behind); and a write
// that failed ends the run as it would have ended at that write: what was
// shown before it, the write error, the files made after it and the
// decode's unfinished outputs removed.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/jobs_ahead.h"
#include "engine/output.h"

namespace engine {

class writes_behind {
 public:
  writes_behind();  // holds the output from now on
  ~writes_behind();
  writes_behind(const writes_behind&) = delete;
  writes_behind& operator=(const writes_behind&) = delete;

  // Writes text (which outlives the writer) under name, a name free in the
  // current directory. The first file is made at once: false when it
  // cannot be, and then nothing has been written behind.
  bool write(const std::string& name, const std::vector<std::string_view>& text);
  // No more files come: the threads write them, and the hold may end as
  // soon as the last is written.
  void close();
  // Waits for every file. All written: what was held is shown and the
  // hold ends. One failed: see above (the program ends).
  void settle();

 private:
  struct job {
    job(std::string name_, const std::vector<std::string_view>& text_, std::size_t mark_, unique_output out_)
        : name(std::move(name_)), text(&text_), mark(mark_), out(std::move(out_)) {}
    std::string name;
    const std::vector<std::string_view>* text;
    std::size_t mark;    // the output held when it was asked for
    unique_output out;   // the first file's, made at once
    std::optional<pending_output> made;  // removed when an earlier write fails
    bool ok = false;
  };
  void write_file(std::size_t k);
  static void on_held_print();

  std::deque<job> jobs_;  // never moved: the threads work on them in place
  std::atomic<std::size_t> written_ = 0;  // the jobs done
  bool settled_ = false;
  std::optional<jobs_ahead> ahead_;  // once closed
};

// Settles the writes behind, if a scan has any: call before anything that
// cannot be undone.
void settle_writes_behind();

// For tests: the files are written only once they are waited for, as the
// slowest threads would write them.
extern bool writes_behind_at_the_last;

}  // namespace engine
