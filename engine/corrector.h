// Applies correction files to a metafile: each line a correction file
// carries goes into its place, and when no line is missing any more the
// metafile becomes the original file, with its original file time.
#pragma once

namespace engine {

// name is a correction file: NAME.cor (then NAME.c01, NAME.c02 ... follow as
// long as they exist) or a single NAME.cNN. itsacor is always 1. Results:
//    0 every line is present; the original file has been written
//    2 a correction file or the metafile cannot be opened
//    7 a correction file fails its checksum or has none, the metafile has
//      no index info, or no correction file has a usable title
//   16 lines are still missing; index info and error report rewritten
//   18 the file times of the metafile and a correction file differ
int correct_meta(const char* name, int itsacor);

}  // namespace engine
