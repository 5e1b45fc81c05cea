#include "engine/rebuild.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/code.h"
#include "engine/format.h"
#include "engine/repair_choice.h"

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

// Insertion and substitution: at position j every candidate character is
// tried. The CRC over positions 66 down to j + 1 does not depend on the
// candidate, so it is carried down from one position to the next.
// fixed(j) is the character that stands at j once j has been tried.
template <typename Fixed>
void search_one_place(char* candidate, int flag, repair_choice& choice, Fixed fixed) {
  const Candidates chars = candidates_for(flag);
  std::uint16_t expected;
  crc2(expected, candidate);
  std::uint16_t carried = 0;
  for (int j = kLastCovered; j >= 0; --j) {
    for (unsigned char c : chars) {
      candidate[j] = static_cast<char>(c);
      const std::uint16_t crc = reverse_crc(crc_step(carried, c), candidate, j - 1);
      if (second_checksum(crc) == expected && choice.offer(candidate)) return;
    }
    if (j == 0) break;
    candidate[j] = fixed(j);
    carried = crc_step(carried, static_cast<unsigned char>(candidate[j]));
  }
}

void substitute(const char* line, int flag, repair_choice& choice) {
  char candidate[kLineChars + 2];
  std::memcpy(candidate, line, sizeof candidate);
  search_one_place(candidate, flag, choice, [line](int j) { return line[j]; });
}

void insert(const char* line, int flag, repair_choice& choice) {
  // The first candidate: a character goes in at the last covered position,
  // the rest (the second checksum and the NUL) moves right.
  char candidate[kLineChars + 2];
  std::memcpy(candidate, line, kLastCovered);
  std::memcpy(candidate + kLastCovered + 1, line + kLastCovered, kLineChars - kLastCovered + 1);
  search_one_place(candidate, flag, choice, [line](int j) { return line[j - 1]; });
}

void remove_one(const char* line, repair_choice& choice) {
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
    if (second_checksum(reverse_crc(0, candidate, kLastCovered)) == expected && choice.offer(candidate))
      return;
  }
}

}  // namespace

int rebuild(char* line, int flag) { return rebuild_line(line, flag) == repair_result::one ? 1 : 0; }

int rebuild_search(char* line, int flag) {
  const line_fits anywhere;
  repair_choice choice(flag, anywhere);
  switch (std::strlen(line)) {
    case kLineChars: insert(line, flag, choice); break;
    case kLineChars + 1: substitute(line, flag, choice); break;
    case kLineChars + 2: remove_one(line, choice); break;
    default: return 0;
  }
  choice.offer_summed_again(line);
  return choice.take(line) == repair_result::one ? 1 : 0;
}

}  // namespace engine
