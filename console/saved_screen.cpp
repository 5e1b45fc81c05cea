/*
 * Copies a screen rectangle and the cursor position on construction and writes them back on
 * restore.
 */
#include "console/saved_screen.h"

namespace console {

// Bounds are inclusive and each cell takes two bytes, so columns 3 to 79 need 77 * 2 = 154 bytes a
// row.
SavedScreen::SavedScreen(platform::Rect area)
    : area_(area),
      cells_(static_cast<std::size_t>((area.right - area.left + 1) * (area.bottom - area.top + 1) * 2)),
      x_(platform::wherex()),
      y_(platform::wherey()) {
  platform::gettext(area_.left, area_.top, area_.right, area_.bottom, cells_.data());
}

void SavedScreen::restore() const {
  platform::window(1, 1, platform::kScreenWidth, platform::kScreenHeight);
  platform::puttext(area_.left, area_.top, area_.right, area_.bottom, cells_.data());
  platform::gotoxy(x_, y_);
}

}  // namespace console
