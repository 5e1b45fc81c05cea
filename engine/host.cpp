#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/string_format.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/output.h"
#include "engine/recovery.h"
#include "engine/run_state.h"
#include "engine/work_ahead.h"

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
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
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
  Host& current = current_host();
  if (h.write) current.write = std::move(h.write);
  if (h.read_key) current.read_key = std::move(h.read_key);
  if (h.read_line) current.read_line = std::move(h.read_line);
  if (h.exit) current.exit = std::move(h.exit);
  if (h.flush) current.flush = std::move(h.flush);
}

const Host& host() { return current_host(); }

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = common::vformat(format, args);
  va_end(args);
  host().write(text);
}

void print_text(std::string_view text) { host().write(text); }

void show_output() {
  if (host().flush) host().flush();
}

void end_program(int code) {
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
  clear_run_settings();
  buflen = kBufLen;
  work_threads = kWorkThreads;
  threaded_set_bytes = kThreadedSetBytes;
  current_host() = default_host();
}

}  // namespace engine
