/*
 * Builds the fixed opening and closing lines of the generated text files, and the names of
 * correction files.
 */
#include "engine/text_files.h"

#include <cstdio>

#include "engine/format.h"
#include "engine/run_state.h"

namespace engine {

std::string text_file_start(std::string_view name) {
  return std::string(kTextStart) + " " + to_upper(name) + "\n";
}

std::string text_file_ending() {
  std::string ending = std::string(kChecksumPlaceholder) + "\n" + std::string(kTextStop) + "\n";
  if (endstr) ending += *endstr + "\n";
  return ending;
}

std::string correction_file_name(std::string_view base, int number) {
  char ext[8];
  // The number is in hex: 10 gives .c0a, and 255, the last, gives .cff.
  std::snprintf(ext, sizeof ext, number == 0 ? ".cor" : ".c%02x", static_cast<unsigned>(number));
  return std::string(base) + ext;
}

}  // namespace engine
