// The decoder: turns a set of part files back into the original file. Lines
// that cannot be read or repaired are left as zero bytes in the metafile,
// which then keeps its index info, and the error report lists them.
#pragma once

#include <string>

namespace engine {

// decode_file's results.
namespace decode_result {
enum code : int {
  complete = 0,          // the output file exists
  wrong_length = 1,      // the data written does not have the headers' length
  cant_open = 2,         // a part (or the metafile or report) cannot be opened or created
  no_start_line = 3,     // a part has no start line
  wrong_part = 4,        // a part file holds another part
  corrupted_header = 5,  // or one that does not belong to the set
  too_many_parts = 8,    // more than 255
  bit8_stripped = 9,     // in transfer
  lines_missing = 11,    // metafile with index info and error report written
  metafile_exists = 19,  // nothing was done
};
}  // namespace decode_result

// Decodes the set that name (DIR/BASE.p01, DIR/BASE.qvl or DIR/BASE)
// belongs to, into the file named in its headers, in the current directory.
// flag nonzero: a correction file is applied right after, so the advice
// for an incomplete decode is not printed. A decode_result.
// The metafile is named after the original file that the headers name
// (NAME.qmf), as its error report and the correction files that answer it
// are, whatever the part files are called. metafile, when given, receives
// the name of the metafile written or found.
int decode_file(const char* name, int flag, std::string* metafile = nullptr);

// One status row under the heading
// "File         Pt# of# Errors Rebuilt   Status"; it ends in a carriage
// return, so each row overwrites the one before.
void progress(const char* filename, int part, int of_parts, long errors, long rebuilt,
              const char* status);

}  // namespace engine
