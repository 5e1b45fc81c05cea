#include "platform/keyboard.h"

#include <string_view>

#include "platform/backend.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace platform {
namespace key {
namespace {

struct KeyRow {
  int first_scan;
  std::string_view plain, shifted;
};

// The main keys row by row, with the scan code of each row's first key.
constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

}  // namespace

int for_char(unsigned char c) {
  switch (c) {
    case '\r': return kEnter;
    case 0x1B: return kEsc;
    case '\b': return kBackspace;
    case '\t': return kTab;
    case ' ': return 0x3920;
    default: break;
  }
  for (const KeyRow& row : kRows) {
    for (const std::string_view keys : {row.plain, row.shifted}) {
      const auto pos = keys.find(static_cast<char>(c));
      if (pos != std::string_view::npos) return (row.first_scan + static_cast<int>(pos)) << 8 | c;
    }
  }
  if (c >= 1 && c <= 26) return (for_char(static_cast<unsigned char>('a' + c - 1)) & 0xFF00) | c;
  return c;
}

}  // namespace key

namespace {

int pending_scan = -1;  // second half of an extended key read by getch

// A key, or 0 when a Ctrl-C came first and no handler ended the program.
int read_key() {
  take_interrupt();
  backend().present(true);
  const int k = backend().next_key();
  take_interrupt();
  return k;
}

// Shared by gets and cscanf_word: echoes and edits until a key in stop ends
// the word. Leading keys in skip are passed over while the word is empty.
std::string read_text(std::size_t max, std::string_view stop, std::string_view skip) {
  std::string text;
  for (;;) {
    const int k = read_key();
    const char c = static_cast<char>(k & 0xFF);
    if (c == 0) continue;
    if (text.empty() && skip.find(c) != std::string_view::npos) {
      if (c == '\r') write_stdout("\n");
      continue;
    }
    if (stop.find(c) != std::string_view::npos) {
      write_stdout(c == '\r' ? "\n" : std::string_view(&c, 1));
      return text;
    }
    if (c == '\b') {
      if (!text.empty()) {
        text.pop_back();
        write_stdout("\b \b");
      }
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (text.size() >= max) {
      beep();
      continue;
    }
    text += c;
    write_stdout(std::string_view(&c, 1));
  }
}

}  // namespace

int bioskey(int cmd) {
  if (cmd == 1) {
    take_interrupt();
    backend().present(true);
    const bool waiting = backend().key_waiting();
    take_interrupt();
    return waiting ? 1 : 0;
  }
  return read_key();
}

int getch() {
  if (pending_scan >= 0) {
    const int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  const int k = read_key();
  if ((k & 0xFF) == 0) pending_scan = k >> 8;
  return k & 0xFF;
}

void reset_keyboard() { pending_scan = -1; }

std::string gets(std::size_t max) { return read_text(max, "\r", ""); }

std::string cscanf_word(std::size_t max) { return read_text(max, "\r ", " \r"); }

}  // namespace platform
