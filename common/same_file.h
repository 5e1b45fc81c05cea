// Whether two looks at the file system saw one file: the same device and
// inode. The safety checks that a name still holds the file opened under it
// (an output, a lock, a run directory) all ask it.
#pragma once

#include <sys/stat.h>

namespace common {

inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Names, not what links point to: a link planted under one name is another
// file. False when either name cannot be looked at.
bool same_file(const char* a, const char* b);

}  // namespace common
