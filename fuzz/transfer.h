// A transfer as a receiver meets it: an original file encoded into parts,
// some lines lost or damaged on the way, the metafile and error report the
// receiver's decoder made of them, and the correction files the sender's
// engine made of that report. It is deterministic, so that the seeds and the
// harnesses that need a valid metafile agree on every byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace fuzz {

inline constexpr const char* kOriginalName = "orig.bin";
inline constexpr const char* kBaseName = "orig";

struct TransferShape {
  std::size_t length;        // bytes of the original file
  int lines_per_part;        // "-S" of the encoding
  int correction_lines;      // "-S" of the correction run: lines a correction file holds
};

// Three parts of 20, 20 and 9 lines; the correction harness's metafile.
inline constexpr TransferShape kThreeParts{3000, 20, 3};

struct Transfer {
  std::string original;                  // orig.bin
  std::vector<std::string> part_names;   // orig.qvl, or orig.p01 onward
  std::vector<std::string> parts;        // as the encoder wrote them
  std::vector<std::string> damaged;      // the same after the link lost and changed lines
  std::string metafile;                  // orig.qmf
  std::string report;                    // orig.err
  std::vector<std::string> corrections;  // orig.cor, orig.c01 onward
};

// Writes orig.bin with a fixed last-write time, so that every run of the
// engine on it stamps the same time into parts and correction files.
void write_original(const std::string& bytes);

// Runs the engine in the work directory and leaves it empty again; aborts
// when an operation does not give the result a sound engine gives.
Transfer make_transfer(const TransferShape& shape);

// orig.qvl for a single part, else orig.p01 onward (number counts from 1).
std::string part_name(std::size_t number, std::size_t parts);

// The n-th file (from 0) of a correction set: orig.cor, orig.c01 ...
std::string correction_name(std::size_t n);

// Recovery part number (from 1): orig.q01 ...
std::string recovery_name(int number);

// The parts of the original of this shape and `count` recovery parts of
// them, as the encoder writes them.
std::vector<std::string> recovery_set(const TransferShape& shape, int count);

}  // namespace fuzz
