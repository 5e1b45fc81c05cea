/*
 * Takes a snapshot of the current directory's names and lets other code reach the newest living
 * snapshot.
 */
#include "engine/current_listing.h"

#include <dirent.h>

#include <string_view>

namespace engine {
namespace {

const current_listing* living = nullptr;

}  // namespace

current_listing::current_listing() : previous_(living) {
  // If opening fails, the listing stays empty but still becomes the one in use.
  if (DIR* listing = opendir(".")) {
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        names_.emplace_back(name);
        taken_.emplace(name);
      }
    }
    closedir(listing);
  }
  living = this;
}

// Listings must be destroyed in reverse order of construction, or living ends up dangling.
current_listing::~current_listing() { living = previous_; }

const current_listing* current_listing::in_use() { return living; }

}  // namespace engine
