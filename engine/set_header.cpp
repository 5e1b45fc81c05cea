#include "engine/set_header.h"

#include <strings.h>

namespace engine {

bool set_reference::matches(const header_fields& h) const {
  return h.parts == parts && strcasecmp(h.filename, filename.c_str()) == 0 && h.length == length &&
         h.splitsize == splitsize;
}

bool header_fits(const char* candidate, const set_reference& reference, int part) {
  header_fields h;
  if (!is_header_line(candidate) || read_header(candidate, h) < kHeaderWords) return false;
  return reference.parts == 0 || (reference.matches(h) && h.part == part);
}

}  // namespace engine
