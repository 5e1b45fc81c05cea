// Finding the file a name stands for: part files, correction files and
// metafiles are found in any letter case (a set saved as PROGRAM.P01), the
// exact name first.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace engine {

// 0 when a file of that name exists, else 1. Never opens it: opening a
// FIFO waits for a writer.
int test_exist(const char* filename);

// Calls take(name) for each entry of dir (empty: the current directory)
// but "." and "..", until it returns true; while a scan runs, the current
// directory is the listing the scan keeps (current_listing.h).
void for_each_entry(const std::string& dir, const std::function<bool(const char*)>& take);

// The path under which name exists in dir (empty: the current directory,
// else ending in a separator): the exact name first, else the first entry
// that differs from it only in letter case. The exact path when neither
// exists.
std::string existing_name(const std::string& dir, const std::string& name);

// existing_name() for many names in one directory: the directory is listed
// once, at the first name that does not exist as given, and that listing
// answers every later one. A set that lacks parts asks for each of them;
// listing the directory for each would make the time grow with the square
// of what a header claims. Safe to use from several threads.
class names_in_dir {
 public:
  explicit names_in_dir(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  std::string existing(const std::string& name);

 private:
  std::string dir_;
  std::mutex mutex_;
  bool listed_ = false;
  std::unordered_map<std::string, std::string> by_lower_case_;  // the first entry of each
};

}  // namespace engine
