// The metafile NAME.qmf (the decoded data with zero-filled gaps, followed by
// the index info), the index record that says which lines are still
// missing, and the error report NAME.err that lists them for the sender.
//
// Index info, appended at offset `length` (integers little-endian):
//   "QORVA-index\n", filename "\n", full_name "\n", timestamp (4),
//   splitsize (2), lines_left (4), runs of missing lines as pairs
//   (first line, one past the last; 4 + 4), FF FF FF FF, length (4).
// The file ends there, so its last four bytes point back at the marker.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/operations.h"

namespace engine {

constexpr std::uint32_t kBitmapWords = 8160;
constexpr std::uint32_t kBitmapLines = kBitmapWords * 16;  // 255 parts of 512 lines
constexpr int kFilenameSize = 14;
constexpr int kFullNameSize = 258;

// Line g of the original file is line g mod splitsize of part
// g / splitsize + 1 and occupies bytes 62 * g onward.
struct m_index {
  char filename[kFilenameSize];  // from the part headers, lower case
  char full_name[kFullNameSize];
  std::uint32_t length;
  std::uint32_t timestamp;  // DOS packed file time; 0 = none found
  std::uint16_t splitsize;  // lines per part
  std::uint16_t lines_ok[kBitmapWords];  // set bit = line still missing
  std::int32_t lines_left;  // kept beside the bitmap, never recounted from it

  void clear();  // names empty, numbers 0, no line missing
  bool missing(std::uint32_t line) const;
  void set_missing(std::uint32_t line);  // line < kBitmapLines
  void set_present(std::uint32_t line);
};

// Little-endian integers; the writers go through my_putc.
std::uint32_t read_ulong(std::FILE* file);
std::uint16_t read_uint(std::FILE* file);
void write_ulong(std::FILE* file, std::uint32_t value);
void write_uint(std::FILE* file, std::uint16_t value);

// Reads the index info of an open metafile. 0, with the file positioned at
// its start; 1 ("\aNo index info found.\n") when there is none, or when it
// is damaged: runs outside the bitmap, out of order or empty, splitsize 0,
// or the file ends inside it.
int read_index(std::FILE* file, m_index& index);

// flag 0: write_index_info, flag 1: write_missing_list. Always 0.
int write_index(std::FILE* file, const m_index& index, int flag);
// Writes the index info at offset index.length of the open metafile and
// cuts the file after it; a failed write leaves the index info it replaces
// in force and ends the program.
void write_index_info(std::FILE* file, const m_index& index);
// Writes the missing-line list of an error report at the current position.
void write_missing_list(std::FILE* file, const m_index& index);

// Whether something under name keeps a decode from making its metafile
// there: a metafile with index info, one that another run is writing, or
// anything that is not a regular file. A file without index info that no
// run is writing (what an interrupted run left) is not in the way.
bool metafile_in_the_way(const char* name);

// Removes what an interrupted run left under name; false when there is no
// such leftover.
bool remove_leftover_metafile(const char* name);

// Writes the error report NAME.err (NAME: the base of index.filename) with
// its checksum line, after the overwrite question when NAME.err exists;
// with flag 0 it first writes the index info into the metafile NAME.qmf.
// A report_result: cant_open after a message when the metafile cannot be
// opened, the report cannot be created or index.filename names no file.
int w_index_err(const m_index& index, int flag);

// The error report's name (NAME.err); empty when index.filename names no
// file.
std::string error_report_name(const m_index& index);
// The report that w_index_err writes, without the question before it.
int write_error_report(const m_index& index);

}  // namespace engine
