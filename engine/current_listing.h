// The names of the current directory, listed once and kept up to date by a
// run that writes many files there and then looks names up among them: a
// scan writes thousands of part files and then decodes set after set, and
// each decode would otherwise read the whole directory again for every
// name it looks for in another letter case. While one lives, the engine's
// walk of the current directory goes through it instead of the disk.
//
// Names the run's own steps create after it was taken are in lower case and
// are found by their exact name first, as every look-up does; what another
// program does to the directory meanwhile is not seen, as it would not be
// by a listing taken a moment earlier.
// The bytes it wrote are kept beside each name, so that the decode of a set
// reads its part files from them (piece_stream.h) instead of from the disk.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class current_listing {
 public:
  current_listing();  // lists the directory
  ~current_listing();
  current_listing(const current_listing&) = delete;
  current_listing& operator=(const current_listing&) = delete;

  // A file this run has just created, and what it wrote there (which
  // outlives this listing) when it is read again.
  void add(const std::string& name, const std::vector<std::string_view>* text = nullptr) {
    names_.push_back(name);
    taken_.insert(name);
    if (text) written_[name] = text;
  }
  // Whether a file of exactly this name is here.
  bool holds(const std::string& name) const { return taken_.count(name) != 0; }
  const std::vector<std::string_view>* written(const std::string& name) const {
    const auto found = written_.find(name);
    return found == written_.end() ? nullptr : found->second;
  }
  const std::vector<std::string>& names() const { return names_; }

  // The one that lives, or null.
  static const current_listing* in_use();

 private:
  std::vector<std::string> names_;  // in the order the directory gave them
  std::unordered_set<std::string> taken_;  // the same, for holds()
  std::unordered_map<std::string, const std::vector<std::string_view>*> written_;
  const current_listing* previous_;
};

}  // namespace engine
