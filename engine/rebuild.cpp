#include "engine/rebuild.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/code.h"
#include "engine/format.h"

namespace engine {
namespace {

constexpr unsigned char kBlank = ' ';

using Candidates = std::array<unsigned char, kCodeSize>;

// The code table in its own order; header and stop lines get the blank as
// the last candidate. A private copy keeps the shared table untouched.
Candidates candidates_for(int flag) {
  Candidates c;
  std::memcpy(c.data(), code, kCodeSize);
  if (flag != kRebuildData) c[kCodeSize - 1] = kBlank;
  return c;
}

std::uint16_t reverse_crc(std::uint16_t crc, const char* line, int from) {
  for (int k = from; k >= 0; --k) crc = crc_step(crc, static_cast<unsigned char>(line[k]));
  return crc;
}

std::uint16_t second_checksum(std::uint16_t crc) { return crc & kSecondSumMask; }

bool own_check_holds(char* candidate, int flag) {
  if (flag != kRebuildData) return mcrc(candidate, 0) == 1;
  int line_number;
  return data_line_ok(candidate, line_number);
}

// Insertion and substitution: at position j every candidate character is
// tried. The CRC over positions 66 down to j + 1 does not depend on the
// candidate, so it is carried down from one position to the next.
// fixed(j) is the character that stands at j once j has been tried.
template <typename Fixed>
int search_one_place(char* line, char* candidate, int flag, Fixed fixed) {
  const Candidates chars = candidates_for(flag);
  std::uint16_t expected;
  crc2(expected, candidate);
  std::uint16_t carried = 0;
  for (int j = kLastCovered; j >= 0; --j) {
    for (unsigned char c : chars) {
      candidate[j] = static_cast<char>(c);
      const std::uint16_t crc = reverse_crc(crc_step(carried, c), candidate, j - 1);
      if (second_checksum(crc) == expected && own_check_holds(candidate, flag)) {
        std::strcpy(line, candidate);
        return 1;
      }
    }
    if (j == 0) break;
    candidate[j] = fixed(j);
    carried = crc_step(carried, static_cast<unsigned char>(candidate[j]));
  }
  return 0;
}

int substitute(char* line, int flag) {
  char candidate[kLineChars + 2];
  std::memcpy(candidate, line, sizeof candidate);
  return search_one_place(line, candidate, flag, [line](int j) { return line[j]; });
}

int insert(char* line, int flag) {
  // The first candidate: a character goes in at the last covered position,
  // the rest (the second checksum and the NUL) moves right.
  char candidate[kLineChars + 2];
  std::memcpy(candidate, line, kLastCovered);
  std::memcpy(candidate + kLastCovered + 1, line + kLastCovered, kLineChars - kLastCovered + 1);
  return search_one_place(line, candidate, flag, [line](int j) { return line[j - 1]; });
}

int remove_one(char* line, int flag) {
  char candidate[kLineChars + 2];
  auto build = [&](int p) {
    std::memcpy(candidate, line, p);
    std::memcpy(candidate + p, line + p + 1, kLineChars + 2 - p);
  };
  build(kLastCovered + 1);
  std::uint16_t expected;
  crc2(expected, candidate);
  for (int p = kLastCovered + 1; p >= 0; --p) {
    build(p);
    if (second_checksum(reverse_crc(0, candidate, kLastCovered)) == expected &&
        own_check_holds(candidate, flag)) {
      std::strcpy(line, candidate);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int rebuild_search(char* line, int flag) {
  switch (std::strlen(line)) {
    case kLineChars: return insert(line, flag);
    case kLineChars + 1: return substitute(line, flag);
    case kLineChars + 2: return remove_one(line, flag);
    default: return 0;
  }
}

}  // namespace engine
