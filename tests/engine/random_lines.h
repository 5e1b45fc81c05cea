// Seeded random framed lines with random faults, for the differential test
// of the line rebuilder and its larger run in the benchmark program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "engine/code.h"
#include "engine/format.h"
#include "engine/rebuild.h"

namespace random_lines {

inline unsigned pick(std::mt19937& rng, unsigned low, unsigned high) {
  return low + static_cast<unsigned>(rng() % (high - low + 1));
}

// Framed lines as the line reader returns them: 69 characters and "\n".
inline std::string data_line(std::mt19937& rng) {
  unsigned char bytes[engine::kLineBytes];
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  char line[engine::kLineBuffer];
  engine::encode_data_line(line, bytes, static_cast<int>(pick(rng, 0, 511)));
  return std::string(line) + "\n";
}

inline std::string header_line(std::mt19937& rng) {
  char line[engine::kLineBuffer];
  engine::format_header_line(line, pick(rng, 1, 255), pick(rng, 1, 255), "NAME.EXT",
                             pick(rng, 1, 8094720), pick(rng, 1, 512), pick(rng, 1, 512));
  return std::string(line) + "\n";
}

inline std::string stop_line(std::mt19937& rng) {
  char line[engine::kLineBuffer];
  char name[16];
  std::snprintf(name, sizeof name, "NAME.P%02X", pick(rng, 1, 255));
  engine::format_stop_line(line, name, pick(rng, 1, 255), static_cast<std::uint32_t>(rng()));
  return std::string(line) + "\n";
}

// One changed (to a code character or any other), lost or doubled character.
inline void add_fault(std::string& line, std::mt19937& rng) {
  const std::size_t at = rng() % (line.size() - 1);  // the "\n" stays
  switch (rng() % 3) {
    case 0: {
      const unsigned char c = rng() % 2 ? engine::code[rng() % 216] : pick(rng, 1, 255);
      line[at] = static_cast<char>(c == '\n' ? '~' : c);
      break;
    }
    case 1:
      line.erase(at, 1);
      break;
    case 2:
      line.insert(at, 1, line[at]);
      break;
  }
}

struct Case {
  std::string damaged;
  int flag;
};

// Case number n: a data, header or stop line with one to three faults.
inline Case damaged_line(std::uint32_t n) {
  std::mt19937 rng(n);
  const int flag = static_cast<int>(rng() % 3);
  Case c{flag == engine::kRebuildData     ? data_line(rng)
         : flag == engine::kRebuildHeader ? header_line(rng)
                                          : stop_line(rng),
         flag};
  for (unsigned f = 0, faults = pick(rng, 1, 3); f < faults; ++f) add_fault(c.damaged, rng);
  return c;
}

struct Outcome {
  int result;
  std::string line;
  bool operator==(const Outcome&) const = default;
};

inline Outcome run(int (*rebuilder)(char*, int), const std::string& damaged, int flag) {
  char buffer[engine::kLineBuffer] = {};
  std::memcpy(buffer, damaged.data(), damaged.size());
  const int result = rebuilder(buffer, flag);
  return {result, buffer};
}

}  // namespace random_lines
