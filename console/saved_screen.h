// A rectangle of the screen and the cursor position, saved when a modal box
// opens and put back when it closes.
#pragma once

#include <vector>

#include "platform/screen.h"

namespace console {

class SavedScreen {
 public:
  explicit SavedScreen(platform::Rect area);
  // Full-screen window, the rectangle put back, the cursor where it was.
  void restore() const;

 private:
  platform::Rect area_;
  std::vector<unsigned char> cells_;
  int x_, y_;
};

}  // namespace console
