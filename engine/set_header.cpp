/*
 * Screens a candidate header line by its form, then by the set's shared fields and the part
 * number.
 */
#include "engine/set_header.h"

#include <strings.h>

namespace engine {

bool set_reference::matches(const header_fields& h) const {
  return h.parts == parts && strcasecmp(h.filename, filename.c_str()) == 0 && h.length == length &&
         h.splitsize == splitsize;
}

bool header_fits(const char* candidate, const set_reference& reference, int part) {
  header_fields h;
  if (!is_canonical_header(candidate)) return false;
  // With no set known yet, the part number goes unchecked too.
  if (reference.parts == 0) return true;
  read_header(candidate, h);
  return reference.matches(h) && h.part == part;
}

}  // namespace engine
