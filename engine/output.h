// The one way the programs create or replace an output file. A name is never
// written through a symbolic link, never into a file that has other hard
// links (such a name gets a new file of its own) and only into a regular
// file. A regular single-link file is rewritten in place and cut to its new
// length when closed: truncating it at open makes the file system discard
// its blocks inside the open, which costs more than writing the file anew.
#pragma once

#include <cstdio>
#include <memory>

namespace engine {

enum class output_mode {
  rewrite,    // written from its start, front to back; cut to length at close
  fresh,      // starts empty, for writers that seek
  exclusive,  // a new file; fails with EEXIST when the name is taken
};

// Closes an output the way close_output does, ignoring the result (for the
// paths that abandon a file or end by an exception).
struct output_closer {
  bool cut = true;
  void operator()(std::FILE* file) const;
};
using unique_output = std::unique_ptr<std::FILE, output_closer>;

// Opens name for writing; null with errno set when it cannot be (a
// directory or another special file under that name, no permission).
unique_output open_output(const char* name, output_mode mode = output_mode::rewrite);

// Flushes the output, cuts a rewritten file at the current position and
// closes it. 0, or EOF with errno set when a write failed.
int close_output(unique_output& output);

}  // namespace engine
