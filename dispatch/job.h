// What the menu hands the send job: the values the messages carry, and the
// file, output type, split size and times they come from. The job reads
// nothing else of the menu's.
#pragma once

#include <cstdint>
#include <string>

#include "dispatch/mailbox.h"

namespace dispatch {

struct Job {
  Fields fields;         // fields.file_name: the file's DOS name from its directory entry
  std::string file;      // the file as chosen, a DOS path; the engine gets its DOS file name
  std::string include;   // the text file to include, a DOS path; empty for none
  int output = 0;        // output type, hh (dispatch/output_types.h)
  std::uint16_t split_size = 0;
  std::uint16_t file_date = 0, file_time = 0;  // of the file's directory entry, DOS-packed
  long start_time = 0;   // the program's start in seconds since 1970, for the log
  std::string fbb_import;  // a Linux mailbox's import file (host path) for "Import in FBB"; empty: MAIL.IN
  int recovery = 0;      // recovery parts to send after the file's (zoq --recovery N)
};

}  // namespace dispatch
