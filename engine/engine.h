// The engine's public contract: the argument vector, the shared globals and
// the one entry point. Callers write arguments into argvv rows 1 onward, set
// argcc, call pippo(), and read the result (and parti after an encode).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

constexpr int kArgRows = 10;
// A row holds any path the system can open (PATH_MAX, its terminator
// included); the console's own rows are short names and numbers.
constexpr int kArgWidth = 4096;

extern char argvv[kArgRows][kArgWidth];  // row 0 is never read
extern int argcc;                        // rows in use, row 0 included

extern int noquery;      // 1 = never ask before overwriting; stays set once set
extern int statoSCELTA;  // 1 while the console only wants the part count
extern int parti;        // parts the encoder computed, -1 above 255
// 1 = the decoder takes the lines of a part file that is not there as
// missing lines, as long as one part's header is readable (qorva
// --missing-parts); 0 = a missing part stops it.
extern int missing_parts;
// 1 = the corrector applies a correction file whose file time differs from
// the metafile's, after its warning ("-F"); cleared by every pippo() call.
extern int force;

// What the encoder found when a file would need more than 255 parts (parti
// is then -1): the file, its length and the lines per part it was asked for.
struct TooManyParts {
  std::string file;
  long long length = 0;
  int lines = 0;
};
extern TooManyParts too_many_parts;
// Recovery parts the encoder writes beside the parts (qorva --recovery N);
// 0 = none.
extern int recovery_parts;

// Runs the operation chosen by the file name's extension; returns its result.
int pippo();

// Whether pippo() would encode the file of this name into part files: not
// decode it, apply it as corrections, report on it or turn it into
// correction files (the extension chooses; a name without one is encoded
// when such a file can be opened).
bool makes_part_files(const char* name);

// Whether the option word (any letter case) takes the row after it as its
// value: "-S", "-SP", "-SB", "-R", "-TB", "-T".
bool takes_value(const char* word);

// Whether the last pippo() call completed its operation. The encoder's
// result is a part count on success and a small error code otherwise, and
// the two ranges overlap; callers that must tell them apart ask here.
bool last_ok();

// Where the engine's standard-output text goes, where its overwrite question
// reads from, and how a program-ending condition (exit codes 1, 10, 12) ends
// the program. The defaults use stdout, the terminal or stdin, and exit().
struct Host {
  std::function<void(std::string_view)> write;     // engine text, bytes as they are
  std::function<int()> read_key;                    // one key, no echo; negative at end of input
  std::function<std::string(std::size_t)> read_line;  // one line, at most n chars kept
  std::function<void(int)> exit;                    // must not return
  // The end of a part or a correction file: text held back should be shown
  // now. Optional; the default writes everything at once anyway.
  std::function<void()> flush = nullptr;
};
void set_host(Host host);  // empty members keep the hook in place
const Host& host();

// Resets the engine's globals to their start-of-program values (for tests),
// the default host included.
void reset();

}  // namespace engine
