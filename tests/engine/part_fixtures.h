// Part files built line by line from the format's own writers, so that the
// decoder's tests can damage, drop or reorder single lines before the files
// are written, independently of the encoder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/code.h"
#include "engine/format.h"

namespace fixtures {

inline std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

// The faults a link makes in a line: one character changed, lost or doubled.
enum class Fault { kChanged, kLost, kDoubled };

inline std::string damaged(std::string line, Fault fault, int pos) {
  switch (fault) {
    case Fault::kChanged: line.replace(pos, 1, 1, line[pos] == '#' ? '$' : '#'); break;
    case Fault::kLost: line.erase(pos, 1); break;
    case Fault::kDoubled: line.insert(pos, 1, line[pos]); break;
  }
  return line;
}

// Framed lines as the line reader returns them: 69 characters and "\n".
inline std::string data_line(std::uint32_t seed, int number) {
  const std::string bytes = random_bytes(engine::kLineBytes, seed);
  char line[engine::kLineBuffer];
  engine::encode_data_line(line, reinterpret_cast<const unsigned char*>(bytes.data()), number);
  return std::string(line) + "\n";
}

// A framed line (header, stop or extended-filename line) whose position 65
// holds `filler`, with its check character and second checksum.
inline std::string framed(std::string text, char filler) {
  text.resize(engine::kMarkerPos, ' ');
  text += engine::kMarker;
  text += filler;
  char line[engine::kLineBuffer];
  std::snprintf(line, sizeof line, "%s", text.c_str());
  engine::mcrc(line, 1);
  engine::add_crc2(line);
  return line;
}

inline std::string header_line() {
  char line[engine::kLineBuffer];
  engine::format_header_line(line, 1, 2, "TEST.BIN", 124, 1, 1);
  return std::string(line) + "\n";
}

inline std::string stop_line() {
  char line[engine::kLineBuffer];
  engine::format_stop_line(line, "TEST.P01", 2, 0x5A2B63C1);
  return std::string(line) + "\n";
}

// The lines of every part of data encoded with n lines per part, without
// line ends: parts[p][0] is the header of part p + 1, then its data lines,
// then its stop line.
struct part_set {
  std::string base;  // part files are base.qvl or base.p01 ...
  std::vector<std::vector<std::string>> parts;

  std::string file_name(int part) const {
    return engine::part_file_name(base, part, static_cast<int>(parts.size()));
  }
  std::string text(int part) const {  // part from 1, lines ended in CR LF
    std::string t;
    for (const std::string& line : parts[part - 1]) t += line + "\r\n";
    return t;
  }
};

inline part_set encode_set(const std::string& data, int n, const std::string& base,
                           const std::string& hdrname, std::uint32_t timestamp) {
  const int total = static_cast<int>((data.size() + engine::kLineBytes - 1) / engine::kLineBytes);
  const int parts = (total + n - 1) / n;
  part_set set{base, {}};
  for (int p = 1; p <= parts; ++p) {
    const int first = (p - 1) * n;
    const int lines = std::min(n, total - first);
    std::vector<std::string> part;
    char line[engine::kLineBuffer];
    engine::format_header_line(line, p, parts, hdrname.c_str(), static_cast<long>(data.size()),
                               lines, parts == 1 ? total : n);
    part.emplace_back(line);
    for (int k = 0; k < lines; ++k) {
      unsigned char bytes[engine::kLineBytes] = {};
      const std::size_t at = static_cast<std::size_t>(first + k) * engine::kLineBytes;
      data.copy(reinterpret_cast<char*>(bytes), engine::kLineBytes, at);
      engine::encode_data_line(line, bytes, k);
      part.emplace_back(line);
    }
    engine::format_stop_line(line, engine::to_upper(engine::part_file_name(base, p, parts)).c_str(),
                             parts, timestamp);
    part.emplace_back(line);
    set.parts.push_back(std::move(part));
  }
  return set;
}

}  // namespace fixtures
