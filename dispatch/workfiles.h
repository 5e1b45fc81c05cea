// The dispatch job's work files: the work directory that holds the info
// file, and the staging file in which the messages are assembled. Both live
// only for one run of the program.
#pragma once

namespace dispatch {

extern const char kWorkDir[];      // eight "Æ" (0x92) and ".DIR"
extern const char kStagingFile[];  // QVX_____.OK

// Creates the work directory when it is missing and deletes every entry in
// it, read-only ones too; a subdirectory stays. False when there is no work
// directory afterwards.
bool clean_work_dir();

// The program's last clean-up: the work directory emptied and removed, the
// staging file deleted unless it holds messages that were not handed over.
void remove_work_files();

// Whether remove_work_files leaves the staging file in place.
void keep_staging_file(bool keep);

}  // namespace dispatch
