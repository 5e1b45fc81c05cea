#include "console/editors.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/menu_state.h"
#include "console/settings.h"
#include "console/window.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {
namespace {

using namespace platform;

constexpr std::size_t kLabelMax = 40;
constexpr std::size_t kLabelPadded = 30;  // a short label is padded to this, then signed
constexpr std::size_t kSplitWordMax = 8;  // the split size is read from this many characters
constexpr char kBar = cp437::kSingleVertical;  // the label's ruler marks

// Two beeps and a one-second 1000 Hz tone: the answer is refused.
void refuse() {
  write_stdout("\a\a");
  sound(1000);
  platform::sleep(1);
  nosound();
}

void split_into_slots(std::string_view line) {
  for (int slot = 1; slot < kLabelSlots; ++slot) h[slot].clear();
  std::size_t pos = 0;
  for (std::string& slot : h) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) return;
    const auto end = line.find_first_of(" \t", pos);
    slot = line.substr(pos, end - pos);
    pos = end;
  }
}

std::string rebuild_label(std::string_view line) {
  split_into_slots(line);
  std::string label = h[0];
  if (!label.empty()) label[0] = cp437::upper(label[0]);
  for (int slot = 1; slot < kLabelSlots && !h[slot].empty(); ++slot) label += " " + h[slot];
  // Labels of 30 and 31 characters are left alone: only 30 gets the suffix.
  if (label.size() < kLabelPadded) label.resize(kLabelPadded, ' ');
  if (label.size() == kLabelPadded) label += std::string(" Up ") + sigla;
  if (label.size() > kLabelMax) label.resize(kLabelMax);
  return label;
}

}  // namespace

int Label() {
  for (;;) {
    win(" Insert Label ", 10, 9, 70, 13, 11, 4, 14);
    cprintf("           %c1            Max 40 Car.              40%c\r\n", kBar, kBar);
    cprintf("OLD Label:  %s\r\n", buf[kRowLabel]);
    // The marks in columns 12 and 53 frame the 40 columns of a full label.
    cprintf("%52s%c\rNEW Label: %c", "", kBar, kBar);
    _setcursortype(kCursorNormal);
    copy_row(buf[kRowLabel], platform::gets(kRowWidth - 1));
    if (buf[kRowLabel][0] != '\0') break;
    refuse();
  }
  copy_row(buf[kRowLabel], rebuild_label(buf[kRowLabel]));
  return 0;
}

int Bytes() {
  for (;;) {
    win(" Insert Bytes (Min 1000 - Max 32000)", 10, 9, 70, 15, 11, 4, 14);
    load_settings();
    long bytesTEMP = bytes;
    cprintf(" 5850 = Standard AUTOQX\r\n\r\nOLD Bytes: %ld\r\nNEW Bytes: ", static_cast<long>(bytes));
    _setcursortype(kCursorNormal);
    std::string temp = cscanf_word(kRowWidth - 1);
    if (temp.size() > kSplitWordMax) temp.resize(kSplitWordMax);
    // A word that is no number leaves the old value, as %ld does.
    std::sscanf(temp.c_str(), "%ld", &bytesTEMP);
    if (bytesTEMP >= kBytesMin && bytesTEMP <= kBytesMax) {
      bytes = static_cast<std::int32_t>(bytesTEMP);
      save_settings_or_exit();
      return 0;
    }
    refuse();
  }
}

}  // namespace console
