#include "dispatch/workfiles.h"

#include <cstring>
#include <string>

#include "platform/dos.h"

namespace dispatch {

const char kWorkDir[] = "\x92\x92\x92\x92\x92\x92\x92\x92.DIR";
const char kStagingFile[] = "QVX_____.OK";

namespace {
bool staging_kept = false;
}

bool clean_work_dir() {
  using namespace platform;
  platform::mkdir(kWorkDir);  // fails when it exists already, which is fine
  const std::string dir = std::string(kWorkDir) + "\\";
  ffblk entry;
  for (int done = findfirst((dir + "*.*").c_str(), &entry, attr::kSearchAll); done == 0;
       done = findnext(&entry)) {
    if (std::strcmp(entry.ff_name, ".") == 0 || std::strcmp(entry.ff_name, "..") == 0) continue;
    const std::string path = dir + entry.ff_name;
    platform::chmod(path.c_str(), kReadable | kWritable);
    platform::unlink(path.c_str());
  }
  const int attributes = platform::_chmod(kWorkDir, 0);
  return attributes != -1 && (attributes & attr::kDirectory);
}

void remove_work_files() {
  clean_work_dir();
  platform::rmdir(kWorkDir);
  if (!staging_kept) platform::unlink(kStagingFile);
}

void keep_staging_file(bool keep) { staging_kept = keep; }

}  // namespace dispatch
