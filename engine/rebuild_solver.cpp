// rebuild(): the second checksum of a repaired line is that of the damaged
// line changed by an amount that depends only on the position and the
// character (the line CRC is linear), so at each position the one or two
// characters that satisfy it are computed, and only they face the line's
// own check. The same decision as rebuild_search(), which tries them all.
#include "engine/rebuild.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/code.h"
#include "engine/crc_algebra.h"
#include "engine/format.h"
#include "engine/repair_choice.h"

namespace engine {
namespace {

constexpr std::size_t kFullLength = kLineChars + 1;  // and "\n"
constexpr std::uint16_t kDroppedBit = 0x8000;  // the CRC bit the mask drops
constexpr int kBlankIndex = kCodeSize - 1;     // frame lines try the blank in its place

enum class Fault { changed, lost, doubled };

struct Search {
  const unsigned char* damaged;  // the line as it came, NUL included
  std::size_t length;
  Fault fault;
  bool frame;  // header or stop line
  repair_choice& choice;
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

// Whether c is among the characters tried: the code table, and for a
// header or stop line the blank in place of its last character.
bool is_candidate(const Search& s, unsigned char c) {
  if (s.frame) {
    if (c == ' ') return true;
    if (c == code[kBlankIndex]) return false;
  }
  return decode[c] != kNotCode;
}

// Of the two characters a position can take, those that are candidates go
// to the choice. Each search below returns true once the choice is made:
// two different lines have passed.
bool try_characters(const Search& s, int j, std::uint16_t first, std::uint16_t second,
                    unsigned char* out) {
  for (std::uint16_t c : {first, second}) {
    if (c > 0xFF || !is_candidate(s, static_cast<unsigned char>(c))) continue;
    build_candidate(s, j, static_cast<unsigned char>(c), out);
    if (s.choice.offer(reinterpret_cast<const char*>(out))) return true;
  }
  return false;
}

// Position j is solved in values scaled by x^(-8j), where the character at
// j counts as itself: a repair whose second checksum is base ^ c * x^(8j)
// is right for c = (base ^ expected) * x^(-8j), and for that with the bit
// the mask drops added (dropped = 0x8000 * x^(-8j)). Mostly neither is a
// character at all.
inline bool try_position(const Search& s, int j, std::uint16_t solution, std::uint16_t dropped,
                         unsigned char* out) {
  const std::uint16_t other = solution ^ dropped;
  if (solution > 0xFF && other > 0xFF) return false;
  return try_characters(s, j, solution, other, out);
}

// 0x8000 * x^(-8j): the CRC bit the mask drops, scaled to position j.
std::uint16_t dropped_at(int j) { return crc_unshift(kDroppedBit, j); }

// Changing j: base = whole ^ damaged[j] * x^(8j), so the solution is
// whole ^ expected scaled, plus the damaged character.
bool solve_changed(const Search& s, unsigned char* out) {
  const std::uint16_t wanted = crc_reverse(s.damaged, kLastCovered + 1) ^ s.expected;
  for (int j = kLastCovered; j >= 0; --j)
    if (try_position(s, j, crc_unshift(wanted, j) ^ s.damaged[j], dropped_at(j), out)) return true;
  return false;
}

// Inserting at j leaves the characters below j where they are and moves
// those from j on one place up: base = below ^ moved * x^8 (below here also
// holds the expected checksum).
bool solve_lost(const Search& s, unsigned char* out) {
  const auto& shifted = crc_shift_table;
  std::uint16_t below = crc_reverse(s.damaged, kLastCovered) ^ s.expected;
  std::uint16_t moved = 0;
  for (int j = kLastCovered; j >= 0; --j) {
    if (j < kLastCovered) {
      below ^= shifted[j][s.damaged[j]];
      moved ^= shifted[j][s.damaged[j]];
    }
    if (try_position(s, j, crc_unshift(below ^ crc_times_x8(moved), j), dropped_at(j), out))
      return true;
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
    if (s.choice.offer(reinterpret_cast<const char*>(out))) return true;
  }
  return false;
}

}  // namespace

repair_result rebuild_line(char* line, int flag, const line_fits& fits) {
  const std::size_t length = std::strlen(line);
  Fault fault;
  switch (length) {
    case kFullLength - 1: fault = Fault::lost; break;
    case kFullLength: fault = Fault::changed; break;
    case kFullLength + 1: fault = Fault::doubled; break;
    default: return repair_result::none;
  }
  repair_choice choice(flag, fits);
  Search s{reinterpret_cast<const unsigned char*>(line), length, fault, flag != kRebuildData, choice};

  // The expected second checksum is read from the first candidate: after an
  // insertion or a deletion it stands at positions 67 and 68 again.
  unsigned char candidate[kFullLength + 1];
  build_candidate(s, fault == Fault::doubled ? kSecondSumAt : kLastCovered, code[0], candidate);
  std::uint16_t expected;
  crc2(expected, reinterpret_cast<char*>(candidate));
  s.expected = expected;
  // Above 15 bits the stored checksum itself is damaged: only summing it
  // again can repair the line.
  const bool decided = s.expected <= kSecondSumMask && (fault == Fault::changed ? solve_changed(s, candidate)
                                                        : fault == Fault::lost  ? solve_lost(s, candidate)
                                                                                : solve_doubled(s, candidate));
  if (!decided) choice.offer_summed_again(line);
  return choice.take(line);
}

}  // namespace engine
