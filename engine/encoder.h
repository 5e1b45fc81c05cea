// The encoder: any file into QORVA part files in the current directory.
// encode_file itself is declared with the other operations (operations.h).
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/operations.h"

namespace engine {

// Bytes of the file per part after the conversions of the encoder: a wanted
// number of parts, 0 or more than the file (one part), the 512-line limit
// (announced on the way), and lines of 62 bytes when there are several parts.
std::int64_t part_blocksize(std::int32_t blocksize, std::int64_t length);

}  // namespace engine
