#include "engine/rebuild.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/code.h"
#include "engine/crc_algebra.h"
#include "engine/format.h"

namespace engine {
namespace {

constexpr std::size_t kFullLength = 70;  // 69 characters and "\n"
constexpr int kTopPosition = 66;         // the second checksum covers 66 .. 0
constexpr int kSecondSumAt = 67;
constexpr unsigned kSecondSumMask = 0x7FFF;
constexpr std::uint16_t kDroppedBit = 0x8000;  // the CRC bit the mask drops
constexpr int kBlankIndex = kCodeSize - 1;     // frame lines try the blank in its place

enum class Fault { changed, lost, doubled };

struct Search {
  const unsigned char* damaged;  // the line as it came, NUL included
  std::size_t length;
  Fault fault;
  bool frame;  // header or stop line
  unsigned expected = 0;  // second checksum the repaired line must have
};

// The damaged line with the repair at position j applied: c written over j,
// c inserted at j, or the character at j removed.
void build_candidate(const Search& s, int j, unsigned char c, unsigned char* out) {
  switch (s.fault) {
    case Fault::changed:
      std::memcpy(out, s.damaged, s.length + 1);
      out[j] = c;
      break;
    case Fault::lost:
      std::memcpy(out, s.damaged, j);
      out[j] = c;
      std::memcpy(out + j + 1, s.damaged + j, s.length + 1 - j);
      break;
    case Fault::doubled:
      std::memcpy(out, s.damaged, j);
      std::memcpy(out + j, s.damaged + j + 1, s.length - j);
      break;
  }
}

// Place of c in the order candidates are tried, or -1 when it is none.
int candidate_index(const Search& s, unsigned char c) {
  if (s.frame) {
    if (c == ' ') return kBlankIndex;
    if (c == code[kBlankIndex]) return -1;
  }
  const unsigned char digit = decode[c];
  return digit == kNotCode ? -1 : digit;
}

bool line_checks_hold(const Search& s, unsigned char* line) {
  char* text = reinterpret_cast<char*>(line);
  int line_number;
  return s.frame ? mcrc(text, 0) == 1 : data_line_ok(text, line_number);
}

// The repair at position j takes character c there, and the second checksum
// of the result is base ^ c * x^(8j). Solves for the characters that make it
// right (the mask leaves two CRC values, so at most two characters) and
// tries them in candidate order.
bool solve_position(const Search& s, int j, std::uint16_t base, unsigned char* out) {
  const std::uint16_t wanted = base ^ static_cast<std::uint16_t>(s.expected);
  unsigned char chars[2];
  int order[2];
  int found = 0;
  for (std::uint16_t target : {wanted, static_cast<std::uint16_t>(wanted ^ kDroppedBit)}) {
    const std::uint16_t c = crc_unshift(target, j);
    if (c > 0xFF) continue;
    const int index = candidate_index(s, static_cast<unsigned char>(c));
    if (index < 0) continue;
    chars[found] = static_cast<unsigned char>(c);
    order[found++] = index;
  }
  if (found == 2 && order[1] < order[0]) std::swap(chars[0], chars[1]);
  for (int k = 0; k < found; ++k) {
    build_candidate(s, j, chars[k], out);
    if (line_checks_hold(s, out)) return true;
  }
  return false;
}

bool solve_changed(const Search& s, unsigned char* out) {
  const auto& shifted = crc_shift_table;
  const std::uint16_t whole = crc_reverse(s.damaged, kTopPosition + 1);
  for (int j = kTopPosition; j >= 0; --j)
    if (solve_position(s, j, whole ^ shifted[j][s.damaged[j]], out)) return true;
  return false;
}

// Inserting at j leaves the characters below j where they are and moves
// those from j on one place up.
bool solve_lost(const Search& s, unsigned char* out) {
  const auto& shifted = crc_shift_table;
  std::uint16_t below = crc_reverse(s.damaged, kTopPosition);
  std::uint16_t moved = 0;
  for (int j = kTopPosition; j >= 0; --j) {
    if (j < kTopPosition) {
      below ^= shifted[j][s.damaged[j]];
      moved ^= shifted[j][s.damaged[j]];
    }
    if (solve_position(s, j, below ^ crc_shift(moved, 1), out)) return true;
  }
  return false;
}

// Removing p leaves the characters below p and moves those above it one
// place down.
bool solve_doubled(const Search& s, unsigned char* out) {
  const auto& shifted = crc_shift_table;
  std::uint16_t below = crc_reverse(s.damaged, kSecondSumAt);
  std::uint16_t moved = 0;
  for (int p = kSecondSumAt; p >= 0; --p) {
    if (p < kSecondSumAt) {
      below ^= shifted[p][s.damaged[p]];
      moved ^= shifted[p + 1][s.damaged[p + 1]];
    }
    if (((below ^ crc_unshift(moved, 1)) & kSecondSumMask) != s.expected) continue;
    build_candidate(s, p, 0, out);
    if (line_checks_hold(s, out)) return true;
  }
  return false;
}

}  // namespace

int rebuild(char* line, int flag) {
  const std::size_t length = std::strlen(line);
  Fault fault;
  switch (length) {
    case kFullLength - 1: fault = Fault::lost; break;
    case kFullLength: fault = Fault::changed; break;
    case kFullLength + 1: fault = Fault::doubled; break;
    default: return 0;
  }
  Search s{reinterpret_cast<const unsigned char*>(line), length, fault, flag != kRebuildData};

  // The expected second checksum is read from the first candidate: after an
  // insertion or a deletion it stands at positions 67 and 68 again.
  unsigned char candidate[kFullLength + 1];
  build_candidate(s, fault == Fault::doubled ? kSecondSumAt : kTopPosition, code[0], candidate);
  std::uint16_t expected;
  crc2(expected, reinterpret_cast<char*>(candidate));
  s.expected = expected;
  if (s.expected > kSecondSumMask) return 0;  // no 15-bit checksum has that value

  const bool repaired = fault == Fault::changed ? solve_changed(s, candidate)
                        : fault == Fault::lost  ? solve_lost(s, candidate)
                                                : solve_doubled(s, candidate);
  if (repaired) std::memcpy(line, candidate, std::strlen(reinterpret_cast<char*>(candidate)) + 1);
  return repaired;
}

}  // namespace engine
