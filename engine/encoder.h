// The encoder: any file into QORVA part files in the current directory.
// encode_file itself is declared with the other operations (operations.h).
#pragma once

#include <cstdint>

#include "engine/operations.h"

namespace engine {

constexpr std::int32_t kDefaultBlocksize = 8556;  // 138 lines of 62 bytes
constexpr std::int32_t kMaxBlocksize = 31744;     // 512 lines of 62 bytes
constexpr std::int32_t kPartsRequest = 50000;     // block sizes above ask for a number of parts

// Bytes of the file per part after the conversions of the encoder: a wanted
// number of parts, 0 or more than the file (one part), the 512-line limit
// (announced on the way), and lines of 62 bytes when there are several parts.
std::int64_t part_blocksize(std::int32_t blocksize, std::int64_t length);

}  // namespace engine
