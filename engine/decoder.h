// The decoder: turns a set of part files back into the original file. Lines
// that cannot be read or repaired are left as zero bytes in the metafile,
// which then keeps its index info, and the error report lists them.
#pragma once

#include <cstdio>
#include <string>

namespace engine {

// Decodes the set that name (DIR/BASE.p01, DIR/BASE.qvl or DIR/BASE)
// belongs to, into the file named in its headers, in the current directory.
// flag nonzero: a correction file is applied right after, so the advice
// for an incomplete decode is not printed. Results:
//    0 decoded completely          1 the data written has the wrong length
//    2 a part (or the metafile or report) cannot be opened or created
//    3 a part has no start line    4 a part file holds another part
//    5 a header is corrupted or does not belong to the set
//    8 more than 255 parts          9 bit 8 was stripped in transfer
//   11 lines are missing: metafile with index info and error report written
//   19 the metafile already exists; nothing was done
// The metafile is named after the original file that the headers name
// (NAME.qmf), as its error report and the correction files that answer it
// are, whatever the part files are called. metafile, when given, receives
// the name of the metafile written or found.
int decode_file(const char* name, int flag, std::string* metafile = nullptr);

// Writes the first length (0 to 62) of the 62 bytes that the 64 data
// characters of line stand for; a failed write ends the program.
void decode_n_write(std::FILE* out, const char* line, int length);

// One status row under the heading
// "File         Pt# of# Errors Rebuilt   Status"; it ends in a carriage
// return, so each row overwrites the one before.
void progress(const char* filename, int part, int of_parts, long errors, long rebuilt,
              const char* status);

}  // namespace engine
