#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/string_format.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/output.h"
#include "engine/recovery.h"
#include "engine/run_state.h"
#include "engine/work_ahead.h"
#include "engine/writes_behind.h"

namespace engine {

std::uint16_t buflen = kBufLen;

namespace {

void write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// One key without echo: raw from the terminal, else the next input byte.
int read_key_stdin() {
  std::fflush(stdout);
  if (!isatty(STDIN_FILENO)) return std::getchar();
  termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return std::getchar();
  termios raw = saved;
  // Without ICANON a read returns at the first byte instead of waiting for Enter; ISIG stays set,
  // so Ctrl-C still interrupts.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  // Unsigned, so that a byte 0xFF returns as 255 and not as EOF.
  unsigned char c;
  ssize_t got = read(STDIN_FILENO, &c, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1 ? c : EOF;
}

std::string read_line_stdin(std::size_t keep) {
  std::fflush(stdout);
  std::string line;
  for (int c; (c = std::getchar()) != EOF && c != '\n';)
    if (c != '\r') line.push_back(static_cast<char>(c));
  // Cut only after the whole line is consumed, so the excess cannot answer the next question: with
  // keep 3, "abcdef" gives "abc". End of input gives an empty line.
  if (line.size() > keep) line.resize(keep);
  return line;
}

void exit_process(int code) {
  std::fflush(stdout);
  std::exit(code);
}

Host default_host() { return Host{write_stdout, read_key_stdin, read_line_stdin, exit_process}; }

Host& current_host() {
  static Host h = default_host();
  return h;
}

}  // namespace

void set_host(Host h) {
  // An empty callback leaves the current one in place.
  Host& current = current_host();
  if (h.write) current.write = std::move(h.write);
  if (h.read_key) current.read_key = std::move(h.read_key);
  if (h.read_line) current.read_line = std::move(h.read_line);
  if (h.exit) current.exit = std::move(h.exit);
  if (h.flush) current.flush = std::move(h.flush);
}

const Host& host() { return current_host(); }

namespace {

// What is shown while output is held: texts, and flushes (nullopt), in order.
struct held_output {
  bool on = false;
  void (*on_print)() = nullptr;
  std::vector<std::optional<std::string>> pieces;
};

held_output& held() {
  static held_output h;
  return h;
}

void show(std::string_view text) {
  if (held_output& h = held(); h.on) {
    h.pieces.emplace_back(std::string(text));
    h.on_print();  // may show it, with all before it
    return;
  }
  host().write(text);
}

}  // namespace

void hold_output(void (*on_held_print)()) {
  held_output& h = held();
  h.on = true;
  h.on_print = on_held_print;
  h.pieces.clear();
}

bool output_held() { return held().on; }

std::size_t held_mark() { return held().pieces.size(); }

void release_held_output(std::size_t up_to) {
  held_output& h = held();
  h.on = false;
  std::vector<std::optional<std::string>> pieces = std::move(h.pieces);
  h.pieces.clear();
  for (std::size_t i = 0; i < pieces.size() && i < up_to; ++i)
    if (pieces[i])
      host().write(*pieces[i]);
    else
      show_output();
}

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = common::vformat(format, args);
  va_end(args);
  show(text);
}

void print_text(std::string_view text) { show(text); }

void show_output() {
  if (held_output& h = held(); h.on) {
    h.pieces.emplace_back(std::nullopt);
    return;
  }
  if (host().flush) host().flush();
}

void end_program(int code) {
  settle_writes_behind();  // what ends here is what would have ended without them
  work_ahead::stop_running();
  recovery_parts_ahead::wait_running();
  remove_pending_outputs();
  host().exit(code);
  std::exit(code);  // a host hook must not return; make sure we never do
}

void reset() {
  std::memset(argvv, 0, sizeof argvv);
  argcc = 0;
  door_never_asks = false;
  held() = held_output{};
  writes_behind_at_the_last = false;
  clear_run_settings();
  buflen = kBufLen;
  work_threads = kWorkThreads;
  threaded_set_bytes = kThreadedSetBytes;
  current_host() = default_host();
}

}  // namespace engine
