#include "engine/name_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <string_view>

#include "engine/current_listing.h"
#include "engine/format.h"

namespace engine {

int test_exist(const char* filename) {
  // What the scan writes is there, even while it is written behind the decode.
  if (const current_listing* here = current_listing::in_use(); here && here->written(filename)) return 0;
  struct stat info;
  return stat(filename, &info) == 0 ? 0 : 1;
}

// readdir, not std::filesystem: a store of thousands of part files is
// listed for each name looked up that is not there, and building a path
// for every entry cost more than the listing.
void for_each_entry(const std::string& dir, const std::function<bool(const char*)>& take) {
  if (const current_listing* known = current_listing::in_use(); known && dir.empty()) {
    for (const std::string& name : known->names())
      if (take(name.c_str())) return;
    return;
  }
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && take(entry->d_name)) break;
  }
  closedir(listing);
}

std::string existing_name(const std::string& dir, const std::string& name) {
  std::string exact = dir + name;
  if (test_exist(exact.c_str()) == 0) return exact;
  std::string found = exact;
  for_each_entry(dir, [&](const char* entry) {
    if (strcasecmp(entry, name.c_str()) != 0) return false;
    found = dir + entry;
    return true;
  });
  return found;
}

std::string names_in_dir::existing(const std::string& name) {
  std::string exact = dir_ + name;
  if (test_exist(exact.c_str()) == 0) return exact;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!listed_) {
    listed_ = true;
    for_each_entry(dir_, [this](const char* entry) {
      by_lower_case_.emplace(to_lower(entry), entry);
      return false;
    });
  }
  const auto found = by_lower_case_.find(to_lower(name));
  return found == by_lower_case_.end() ? exact : dir_ + found->second;
}

}  // namespace engine
