// The operations behind the engine's entries (engine.h, control.cpp). Each
// prints its own messages and returns its own result codes; an operation
// that has completed calls mark_success() (state.h) unless its success is
// result 0, which its entry recognises by itself.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace engine {

// Encodes a file into part files (encoder.h); an error report (.err) takes
// the correction path below. The number of parts on success (it then calls
// mark_success(): one part and a failure are both 1), else an encode_result.
// The figures go into `figures` as far as it got.
int encode_file(const EncodeRequest& request, EncodeResult& figures);
namespace encode_result {
enum code : int {
  failed = 1,  // empty input, bad block size or part, no name left, a failed part file
  cant_open = 2,
  too_many_parts = 8,
};
}  // namespace encode_result

// The correction path of encode_file: writes the correction files for the
// error report `name`. blocksize is the one encode_file received (it sets
// the size limit of a file), searchbin tells where the original file is, and
// _part must be 0 or 1. 1 when the set was written (it then calls
// mark_success()), else 1 (bad _part, a file cannot be written), 2 (a file
// cannot be opened), 7 (report damaged or invalid), 8 (more than 256 files
// would be needed) or 15 (the original does not fit the report).
int make_correction_files(const char* name, std::int32_t blocksize, const char* searchbin,
                          int _part);
namespace correction_files_result {
// A set written and a failure are both 1, as they always were: only
// mark_success() (the result's ok) tells them apart.
enum code : int {
  set_written = 1,
  failed = 1,  // bad _part or block size, a file cannot be written
  cant_open = 2,
  invalid_report = 7,
  too_many_files = 8,
  not_the_original = 15,
};
}  // namespace correction_files_result

// Decodes the set of parts that `name` belongs to and applies NAME.cor when
// it lies beside them. 0 when the original file is complete; otherwise the
// result of the decode or of the correction.
int control_decode(const char* name);

// Applies the correction file `name` to its metafile; NAME.cor
// brings NAME.c01, NAME.c02 ... with it as long as they exist. 0 when the
// original file is complete, 16 when lines are still missing (index info and
// error report rewritten), 18 when the file times differ, 2 or 7 when a file
// cannot be opened, is damaged or unusable. With set_metafile, only
// correction files whose title names that metafile's original are applied
// (control_decode: the set just decoded); the others are refused.
int correct_meta(const char* name, const char* set_metafile = nullptr);
namespace correct_result {
enum code : int {
  complete = 0,
  cant_open = 2,
  unusable = 7,  // damaged, without checksum line or index info, or none usable
  lines_missing = 16,
  times_differ = 18,
};
}  // namespace correct_result

// Recreates the error report from the metafile `name`.
int make_new_err(const char* name);
// The results of make_new_err and of w_index_err (metafile.h).
namespace report_result {
enum code : int {
  written = 0,
  cant_open = 2,  // or the report cannot be created, or no usable name
  invalid_index = 7,
};
}  // namespace report_result

}  // namespace engine
