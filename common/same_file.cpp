/*
 * Compares what lstat reports for each name; a failed lookup ends it early.
 */
#include "common/same_file.h"

namespace common {

bool same_file(const char* a, const char* b) {
  struct stat first, second;
  return ::lstat(a, &first) == 0 && ::lstat(b, &second) == 0 && same_file(first, second);
}

}  // namespace common
