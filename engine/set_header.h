// What the headers of one set must agree on, and which header lines can
// stand as the header of a given part of it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/format.h"

namespace engine {

// Taken from the header of part 1 (or, with parts missing, the first read).
struct set_reference {
  int parts = 0;  // 0: not known yet
  std::string filename;  // as in the header, lower case
  long length = 0;
  std::uint16_t splitsize = 0;

  bool matches(const header_fields& h) const;
};

// A header line as the format writes it and, once the set is known, of
// this set and for this part.
bool header_fits(const char* candidate, const set_reference& reference, int part);

}  // namespace engine
