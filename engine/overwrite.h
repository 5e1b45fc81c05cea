// The question before an output replaces a file of its name ("Outputfile
// '...' already exists, overwrite? [y/n/a]"), and the answers that end the
// run (exit code 10) when it is refused. "a" (always), like -Y, sets
// noquery: no later output asks.
#pragma once

#include <cstdio>
#include <string>

#include "engine/output.h"

namespace engine {

// Asks before an existing file is overwritten (unless noquery is set).
// name is a buffer of at least namsize + 1 characters; with flag nonzero the
// user may type a new name into it. 0: the file did not exist or noquery is
// set; 1: it may now be written. A refusal ends the program (exit code 10)
// after closing stream.
int test_file(std::FILE* stream, char* name, int flag, int namsize);

// The overwrite question for an output that may replace a file of that
// name, with no new name offered: false when it was refused ("Break."
// said); ask_overwrite ends the program then.
bool may_overwrite(const std::string& name);
void ask_overwrite(const std::string& name);

// An output that may replace a file of that name: the overwrite question
// first, then the one output path. Null when it cannot be opened.
unique_output open_asked_output(const std::string& name);

}  // namespace engine
