// What a corrector harness checks of a reported success: the file is
// complete. Every line the metafile's index info lists as missing is first
// overwritten with a pattern no correction line carries; a success that
// leaves one of them, or a file of another length, is a finding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct MissingLines {
  bool readable = false;  // the metafile has index info the engine accepts
  std::string output;     // the name the completed file takes
  std::uint32_t length = 0;
  std::vector<std::uint32_t> lines;  // global line numbers
};

// Marks the missing lines of the metafile in the work directory.
MissingLines mark_missing_lines(const std::string& metafile);

// Aborts when the engine reported success (ok) for a file that is not complete.
void expect_complete_on_success(const MissingLines& missing, bool ok);

}  // namespace fuzz
