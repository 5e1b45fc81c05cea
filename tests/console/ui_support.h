// What the console tests share: reading the screen model.
#pragma once

#include <string>

#include "platform/screen.h"

namespace ui_test {

// n characters of the screen from (x, y), screen coordinates.
inline std::string text_at(int x, int y, int n) {
  return platform::row_text(y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(n));
}

// Characters and attributes of a rectangle, for comparing before and after.
inline std::string snapshot(platform::Rect r) {
  std::string s;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      s += static_cast<char>(platform::cell(x, y).ch);
      s += static_cast<char>(platform::cell(x, y).attr);
    }
  return s;
}

}  // namespace ui_test
