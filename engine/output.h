// The one way the programs create, replace or append to an output file. A
// name is never written through a symbolic link, never into a file that has
// other hard links (such a name gets a new file of its own) and only into a
// regular file. A regular single-link file is rewritten in place and cut to
// its new length when closed: truncating it at open makes the file system
// discard its blocks inside the open, which costs more than writing the
// file anew.
//
// An append goes to a file the programs do not own (an import file that a
// mailbox program reads and removes, the log), so a link or a file that is
// not regular under its name is refused, never replaced. A file found
// removed once it was opened (a mailbox imported it) is opened again, so
// that nothing is written into a removed file; and a failed append is cut
// back to where it began, so that no half of one stays in the file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace engine {

enum class output_mode {
  rewrite,    // written from its start, front to back; cut to length at close
  fresh,      // starts empty, for writers that seek
  exclusive,  // a new file; fails with EEXIST when the name is taken
  append,     // added to at its end, created when missing; unbuffered, so
              // that each write goes to the end at once
};

// Closes an output the way close_output does, ignoring the result (for the
// paths that abandon a file or end by an exception).
struct output_closer {
  bool cut = true;         // a rewritten file: cut at the current position
  off_t append_from = -1;  // an append: the length it is cut back to when it failed
  void operator()(std::FILE* file) const;
};
using unique_output = std::unique_ptr<std::FILE, output_closer>;

// Opens name for writing; null with errno set when it cannot be (a
// directory or another special file under that name, no permission). An
// append is refused with ELOOP for a symbolic link, EMLINK for a file with
// other links, EINVAL for another special file and ENXIO for a pipe that
// no one reads.
unique_output open_output(const char* name, output_mode mode = output_mode::rewrite);

// Flushes the output, cuts a rewritten file at the current position (a
// failed append where it began) and closes it. 0, or EOF with errno set
// when a write failed.
int close_output(unique_output& output);

// Opens an existing output for reading and writing in place (a metafile
// being corrected, a checksum line written over its underscores): only a
// regular single-link file, never through a link. Null with errno set.
std::FILE* open_for_update(const char* name);

// Takes this run's lock of an output it has open under name. False when
// another run holds it, or when name no longer names this file: a run that
// found it left over has replaced it.
bool lock_output(std::FILE* file, const char* name);

// An output that must not outlive a failed run (a metafile before its index
// info is complete): removed when the program ends from inside the engine
// (a failed write, a refused question) while it is pending. Only the file
// that was created is removed, never another one put under its name since.
class pending_output {
 public:
  pending_output(std::string name, std::FILE* file);
  ~pending_output();  // the file stays whatever becomes of it now
  pending_output(const pending_output&) = delete;
  pending_output& operator=(const pending_output&) = delete;

  void remove_if_unchanged() const;

 private:
  std::string name_;
  struct stat created_ {};  // what the name held when it was created
};

// An output that takes its name only once it is complete (an error
// report, a correction file, a corrected original): written into an
// unnamed file of the current directory and linked under its name by
// commit(), so that a run that ends anywhere before leaves nothing half
// written under the name. The name's rules are those of open_output: a
// link or a file with other links there is replaced, never written
// through; a directory or another special file stops it. Where the file
// system has no unnamed files the name itself is written, as open_output
// writes it. The stream reads as well as writes.
class staged_output {
 public:
  explicit staged_output(std::string name);
  ~staged_output();  // unless committed, nothing stays under the name
  staged_output(const staged_output&) = delete;
  staged_output& operator=(const staged_output&) = delete;

  // Null with errno set when the output cannot be opened.
  std::FILE* get() const { return file_.get(); }
  const std::string& name() const { return name_; }
  // False where the name itself is being written.
  bool unnamed() const { return unnamed_; }

  // Flushes and closes the output and puts it under its name. An earlier
  // file of that name is removed just before: in the one step between the
  // two, the name is free, never half written. 0, or EOF with errno set.
  int commit();

 private:
  std::string name_;
  unique_output file_;
  bool unnamed_ = false;
  std::optional<pending_output> written_;  // the name, where it is written itself
};

// Removes every pending output; the engine calls it before it ends the
// program.
void remove_pending_outputs();

}  // namespace engine
