// Correction files: the lines an error report lists as missing, re-encoded
// from the original file, so that the receiver can complete its metafile
// without getting every part again.
//
// A set is NAME.cor, then NAME.c01 ... NAME.cff. Every file of the set:
//   " go_text. NAME.COR"
//   "QORVA correction: NAME.EXT <length> <lines per part, %03X>[ [<time>]]"
//   " P01:"        a part line, then for each listed line of that part
//   " L00A:"       a line label, followed by the data line exactly as the
//                  part file holds it
//   " P00:"        the end of the body
//   "CRC XXXX"     over the title line through " P00:"
//   " stop_text."  and the end text, when one was given
#pragma once

namespace engine {

// The correction path of encode_file for an error report. blocksize sets
// how large each file may grow; searchbin is where the original file lies
// (a directory, or the file itself; null or empty: the current directory);
// part must be 0 or 1.
// 1 when the set was written, or 1 (write error, bad part), 2 (a file
// cannot be opened), 7 (report damaged or invalid), 8 (more than 256 files
// needed) or 15 (the original file does not fit the report) on failure;
// last_ok() tells success from failure.
int write_corrections(const char* report, long blocksize, const char* searchbin, int part);

}  // namespace engine
