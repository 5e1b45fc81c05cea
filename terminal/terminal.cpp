#define NCURSES_NOMACROS
#include "terminal/terminal.h"

#include <langinfo.h>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "terminal/terminal_keys.h"

namespace platform::terminal {
namespace {

constexpr int kPollMillis = 50;                              // how long a poll waits for a key
constexpr auto kPresentGap = std::chrono::milliseconds(40);  // output bursts
constexpr int kEscDelayMillis = 25;
constexpr int kGrowWaitMillis = 500;  // for a terminal that honours the request to grow
constexpr int kGrowPollMillis = 20;

// DOS colour numbers (blue = 1, red = 4) in curses order.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Written by the signal handler, so prepared beforehand.
char restore_sequence[256];
struct termios saved_termios;
volatile std::sig_atomic_t restored = 0;

void on_signal(int sig) {
  if (!restored) {
    restored = 1;
    ssize_t ignored = ::write(STDOUT_FILENO, restore_sequence, std::strlen(restore_sequence));
    (void)ignored;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void on_interrupt_signal(int) { request_interrupt(); }

// A terminal without an alternate screen (TERM=linux, vt100) keeps the
// menu when the program ends: it is cleared instead, so that the shell's
// prompt does not land on top of it.
const char* clear_at_end = nullptr;

const char* capability(const char* name) {
  const char* s = ::tigetstr(const_cast<char*>(name));
  return s && s != reinterpret_cast<const char*>(-1) && *s ? s : nullptr;
}

void restore() {
  if (restored) return;
  restored = 1;
  ::endwin();
  if (clear_at_end) {
    ::putp(clear_at_end);
    std::fflush(stdout);
  }
}

// A capability as the signal handler writes it, without putp: its padding
// ("$<50>" in vt100's clear) left out.
std::string without_padding(std::string_view cap) {
  std::string bytes;
  for (std::size_t i = 0; i < cap.size(); ++i) {
    const std::size_t end = cap.compare(i, 2, "$<") == 0 ? cap.find('>', i) : std::string_view::npos;
    if (end == std::string_view::npos)
      bytes += cap[i];
    else
      i = end;
  }
  return bytes;
}

void prepare_restore_sequence() {
  clear_at_end = capability("smcup") ? nullptr : capability("clear");
  std::string seq;
  for (const char* cap : {"sgr0", "cnorm", "rmcup"})
    if (const char* s = capability(cap)) seq += without_padding(s);
  if (clear_at_end) seq += without_padding(clear_at_end);
  std::snprintf(restore_sequence, sizeof restore_sequence, "%s", seq.c_str());
}

bool use_utf8() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0) return true;
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

// Stand-ins where the terminal cannot show Unicode.
char32_t ascii_form(char32_t c) {
  if (c < 0x7F) return c;
  if (c == 0x2500 || c == 0x2550) return '-';
  if (c == 0x2502 || c == 0x2551) return '|';
  if (c > 0x2500 && c < 0x2580) return '+';
  if (c >= 0x2580 && c < 0x25A0) return '#';
  return '?';
}

constexpr char kHowToGrow[] =
    "To get 25 rows, make the window taller (drag its edge, maximise it or choose a smaller "
    "font); inside tmux, whose status line takes a row, enlarge the pane or hide the status "
    "line (tmux set status off). The menu comes as soon as the terminal is large enough.";

// Text broken into lines of at most width characters, at blanks.
std::vector<std::string> wrapped(const std::string& text, int width) {
  std::vector<std::string> rows_of_text(1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    const std::string word = text.substr(pos, end - pos);
    const std::size_t wider = rows_of_text.back().size() + 1 + word.size();
    if (!rows_of_text.back().empty() && static_cast<int>(wider) > width) rows_of_text.emplace_back();
    if (!rows_of_text.back().empty()) rows_of_text.back() += ' ';
    rows_of_text.back() += word;
    pos = end + 1;
  }
  return rows_of_text;
}

struct Size {
  int cols, rows;
  bool large_enough() const { return cols >= kScreenWidth && rows >= kScreenHeight; }
};

Size terminal_size() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return {0, 0};
  return {ws.ws_col, ws.ws_row};
}

// The xterm window-size request (CSI 8 ; rows ; columns t), honoured by many
// emulators, for 80x25 or more; then a moment for the terminal to follow.
void ask_to_grow() {
  const Size now = terminal_size();
  if (now.large_enough()) return;
  char request[32];
  std::snprintf(request, sizeof request, "\033[8;%d;%dt", std::max(now.rows, kScreenHeight),
                std::max(now.cols, kScreenWidth));
  ssize_t ignored = ::write(STDOUT_FILENO, request, std::strlen(request));
  (void)ignored;
  for (int waited = 0; waited < kGrowWaitMillis; waited += kGrowPollMillis) {
    if (terminal_size().large_enough()) break;
    ::napms(kGrowPollMillis);
  }
  const Size grown = terminal_size();
  if (grown.large_enough()) ::resizeterm(grown.rows, grown.cols);
}

// Whether TERM names a terminal that can place the cursor; false with a
// message on stderr when not.
bool addressable_terminal() {
  const char* term = std::getenv("TERM") ? std::getenv("TERM") : "";
  int error = 0;
  if (::setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    std::fprintf(stderr, "zoq: cannot use the terminal (TERM=%s)\n", term);
    return false;
  }
  const char* cup = ::tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup && cup != reinterpret_cast<const char*>(-1);
  ::del_curterm(cur_term);
  if (!addressable)
    std::fprintf(stderr,
                 "zoq: the terminal cannot place the cursor (TERM=%s); run zoq in a full-screen terminal\n",
                 term);
  return addressable;
}

// Raw keys, but Ctrl-C still raises SIGINT (for the orderly way out); the
// quit and suspend keys stay plain keys, as they were.
void keep_interrupt_key() {
  struct termios t {};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
  t.c_lflag |= ISIG;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
  ::def_prog_mode();
}

class Terminal final : public Backend {
 public:
  explicit Terminal(bool utf8) : utf8_(utf8) { setup_colors(); }

  bool key_waiting() override {
    if (!pending_.empty()) return true;
    read_into_pending(kPollMillis);
    return !pending_.empty();
  }

  // 0 when a Ctrl-C is waiting to be taken.
  int next_key() override {
    while (pending_.empty()) {
      if (interrupt_requested()) return 0;
      read_into_pending(kPollMillis * 4);
    }
    const int k = pending_.front();
    pending_.pop_front();
    return k;
  }

  long now() override { return static_cast<long>(std::time(nullptr)); }

  // Cut short by a Ctrl-C, which the next key read or poll then takes.
  void sleep(unsigned seconds) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!interrupt_requested() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMillis));
  }

  void beep() override { ::beep(); }
  void sound(unsigned hz) override {
    if (hz != 0) ::beep();
  }

  void present(bool force) override {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - last_present_ < kPresentGap) return;
    last_present_ = now;
    int rows, cols;
    getmaxyx(stdscr, rows, cols);
    if (rows < kScreenHeight || cols < kScreenWidth) {
      show_too_small(cols, rows);
      return;
    }
    for (int y = 1; y <= kScreenHeight; ++y)
      for (int x = 1; x <= kScreenWidth; ++x) draw_cell(x, y);
    ::curs_set(cursor_shape() == kCursorHidden ? 0 : 1);
    ::wmove(stdscr, cursor_screen_y() - 1, cursor_screen_x() - 1);
    ::wrefresh(stdscr);
  }

  [[noreturn]] void exit(int code) override {
    restore();
    std::exit(code);
  }

 private:
  void setup_colors() {
    if (!::has_colors()) return;
    ::start_color();
    bright_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    if (bright_) {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg)
          ::init_pair(static_cast<short>(1 + bg * 16 + fg),
                      static_cast<short>(kCursesColor[fg & 7] + (fg & 8)), kCursesColor[bg]);
    } else if (COLOR_PAIRS >= 64) {
      ::assume_default_colors(COLOR_BLACK, COLOR_BLACK);
      for (int pair = 1; pair < 64; ++pair)
        ::init_pair(static_cast<short>(pair), kCursesColor[pair & 7], kCursesColor[pair >> 3]);
    }
    colors_ = bright_ || COLOR_PAIRS >= 64;
  }

  void draw_cell(int x, int y) {
    const Cell& c = cell(x, y);
    const int fg = c.attr & 0x0F, bg = (c.attr >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (bright_) {
      pair = static_cast<short>(1 + bg * 16 + fg);
    } else if (colors_) {
      pair = static_cast<short>(bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
    } else if (bg != 0) {
      attrs |= A_REVERSE;
    }
    char32_t g = cp437::glyph(c.ch);
    if (!utf8_) g = ascii_form(g);
    const wchar_t text[2] = {static_cast<wchar_t>(g), L'\0'};
    cchar_t cc;
    ::setcchar(&cc, text, attrs, pair, nullptr);
    ::mvwadd_wch(stdscr, y - 1, x - 1, &cc);
  }

  void show_too_small(int cols, int rows) {
    ::werase(stdscr);
    char size[96];
    std::snprintf(size, sizeof size, "ZOQ needs a terminal of 80x25; this one is %dx%d.", cols, rows);
    int row = 0;
    for (const std::string& line : wrapped(std::string(size) + " " + kHowToGrow, cols))
      ::mvwaddnstr(stdscr, row++, 0, line.c_str(), cols);
    ::wrefresh(stdscr);
  }

  // Everything waiting, read as one burst (a key's sequence comes whole);
  // the first read waits up to millis.
  void read_into_pending(int millis) {
    std::vector<Read> burst;
    for (::wtimeout(stdscr, millis);; ::wtimeout(stdscr, 0)) {
      wint_t ch;
      const int status = ::wget_wch(stdscr, &ch);
      if (status == ERR) break;
      if (status == KEY_CODE_YES && ch == static_cast<wint_t>(KEY_RESIZE)) {
        present(true);
        continue;
      }
      burst.push_back(Read{status == KEY_CODE_YES, static_cast<unsigned>(ch)});
    }
    for (const int k : pc_keys(burst)) pending_.push_back(k);
  }

  bool utf8_;
  bool bright_ = false;
  bool colors_ = false;
  std::deque<int> pending_;
  std::chrono::steady_clock::time_point last_present_{};
};

}  // namespace

bool start() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "zoq: needs a terminal\n");
    return false;
  }
  if (!addressable_terminal()) return false;
  const bool utf8 = use_utf8();
  ::tcgetattr(STDIN_FILENO, &saved_termios);
  if (!::newterm(nullptr, stdout, stdin)) {
    std::fprintf(stderr, "zoq: cannot use the terminal (TERM=%s)\n",
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    return false;
  }
  prepare_restore_sequence();
  ::raw();
  ::noecho();
  ::nonl();
  ::keypad(stdscr, TRUE);
  ::set_escdelay(kEscDelayMillis);
  keep_interrupt_key();
  std::atexit(restore);
  // Crashes too: the terminal comes back before the default action (a core dump) runs.
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
    std::signal(sig, on_signal);
  std::signal(SIGINT, on_interrupt_signal);
  ask_to_grow();
  set_backend(std::make_unique<Terminal>(utf8));
  return true;
}

}  // namespace platform::terminal
