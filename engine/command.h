// The command processor: an argument vector read into the request of the
// operation its file name's extension chooses. It decides nothing an
// operation does; its quirks are those of the command line it reads.
#pragma once

#include <optional>
#include <string>

#include "engine/engine.h"

namespace engine {

constexpr int kArgRows = 10;
// A row holds any path the system can open (PATH_MAX, its terminator
// included); the console's own rows are short names and numbers.
constexpr int kArgWidth = 4096;

// The console-era argument vector that pippo() reads: rows 1 onward, argcc
// the rows in use, row 0 included (row 0 is never read).
extern char argvv[kArgRows][kArgWidth];
extern int argcc;

// Every setting a command line gives, for whichever operation it chooses.
struct Command {
  std::optional<std::string> file{};  // the first row not taken as an option
  std::optional<std::string> searchbin{};  // the second one
  std::int32_t blocksize = kDefaultBlocksize;  // -S lines, -SP parts, -SB bytes
  int _part = 0;                               // -R
  std::optional<std::string> head_foot{};        // -TB
  bool force = false;                          // -F
  Writing writing{};                             // -Y, -T
  // No option of the vector gives these; a program's own options may.
  bool missing_parts = false;
  int recovery_parts = 0;
};

// Rows 1 to rows - 1 of row. A row that is an option's value becomes the
// current row: the later options are tested on it ("-T -Y" ends the files
// in "-Y" and also sets -Y). An empty row is a file name.
Command read_arguments(int rows, const char* const* row);

// The operation the command's file chooses, on its settings; without a file
// the usage text (result 2). The figures of an encode stay 0 for the others.
EncodeResult run_command(const Command& command);

// read_arguments and run_command on argvv.
EncodeResult pippo();

// -Y, or "always" to the overwrite question, once given to pippo() holds for
// every later pippo() call of the run, as it always has at this door
// (reset() clears it); a typed entry takes it from its request alone.
extern bool door_never_asks;

// Whether the command would encode the file of this name into part files:
// not decode it, apply it as corrections, report on it or turn it into
// correction files (the extension chooses; a name without one is encoded
// when such a file can be opened).
bool makes_part_files(const char* name);

// Whether the option word (any letter case) takes the row after it as its
// value: "-S", "-SP", "-SB", "-R", "-TB", "-T".
bool takes_value(const char* word);

}  // namespace engine
