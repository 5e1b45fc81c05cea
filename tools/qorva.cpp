// qorva: the QORVA engine on the command line. The engine's command
// processor reads the arguments as they are; the exit status is 0 when the
// operation succeeded, else its result or the engine's exit code.
#include <sys/ioctl.h>
#include <unistd.h>

#include <strings.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/scan.h"
#include "tools/terminal_rows.h"
#include "tools/terminal_text.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr std::string_view kScan = "--scan";
constexpr std::string_view kMissingParts = "--missing-parts";
constexpr std::string_view kRecovery = "--recovery";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kVersionOption = "--version";

constexpr const char* kUsage =
    "Usage: qorva FILE [ORIGINAL] [OPTIONS]\n"
    "       qorva --scan FILE|DIR... [--missing-parts] [-Y] [-f]\n"
    "\n"
    "Encodes FILE into QORVA parts (name.qvl, or name.p01 onward, in the current\n"
    "directory), or works on what FILE's extension names:\n"
    "  .qvl .p01   decode the set of parts (a name without extension that does not\n"
    "              exist names a set too)\n"
    "  .cor .cNN   apply correction files to the metafile\n"
    "  .qmf        write the error report of a metafile again\n"
    "  .err        write correction files for an error report; ORIGINAL is the\n"
    "              file it speaks of, or the directory that holds it\n"
    "\n"
    "Options (in any letter case):\n"
    "  -S LINES    lines of 62 bytes per part (alone: 512)\n"
    "  -SP PARTS   the number of parts wanted\n"
    "  -SB BYTES   the largest size of a part file\n"
    "  -R PART     write only that part\n"
    "  -TB FILE    top and bottom texts for every part (@@TOP and @@BOTTOM sections)\n"
    "  -T TEXT     a last line for every file written\n"
    "  -Y          overwrite existing files without asking\n"
    "  -f          apply correction files whose file time differs from the\n"
    "              metafile's, after the warning (the sender's copy of the file\n"
    "              got a new time from a copy, an archive or a backup)\n"
    "  --recovery N  also write N recovery parts (name.q01 onward); decoded\n"
    "              beside the parts, they restore any N lost parts, or lost\n"
    "              lines up to N at each line position of the parts\n"
    "  --missing-parts  decode a set with whole parts missing: their lines are\n"
    "              missing lines, listed in the error report\n"
    "  --scan FILE|DIR...  find every part, error report and correction file in\n"
    "              the files (captures, saved messages, mail spools; a directory:\n"
    "              every regular file under it, no link followed), write each\n"
    "              under its own name, tell which parts of each set are here\n"
    "              and decode the complete sets\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "At most nine arguments (--scan takes any number of files).\n"
    "\n"
    "Exit status: 0 when the operation succeeded, else its result (encoding: 1 no\n"
    "such part or a part file not written, 2 no input, 8 more than 255 parts\n"
    "needed; correcting: 16 lines still missing, 18 the file times differ, see\n"
    "-f); 1 after a failed write, 10 after a refused overwrite, 12 when memory is\n"
    "short; 2 for a command line that does not fit or an unknown --option.\n"
    "--scan: 0 when every set found was decoded and every correction applied;\n"
    "2 when a file cannot be read, a set lacks parts (without --missing-parts)\n"
    "or has no data line, or a piece cannot be written; 3 when nothing was\n"
    "found; 11 when a set was decoded with lines missing or its metafile is\n"
    "here from before; else what a decode or correction returned (1 3 4 5 8 9\n"
    "16 18 19); 1, 10 and 12 end the scan at once. Of several, the first met:\n"
    "files in the order given, reports and correction files not written, sets\n"
    "in the order listed, correction files for metafiles already here.\n";

constexpr const char* kVersion = "qorva 2.0\n";

// The engine's text goes out as it is, or as UTF-8 on a terminal.
struct EngineOutput {
  bool terminal = false;
  bool any = false;          // the engine said something
  char last = '\0';          // its last byte
  long long shown_ms = 0;    // the last flush to the terminal
  tools::RowCollapser rows;  // a terminal's status rows, held until shown
  std::string to_send;       // what the terminal gets of the latest text
} output;

// Standard output's buffer: a damaged set prints hundreds of thousands of
// status rows, which then go out in few large writes.
constexpr std::size_t kOutputBuffer = 1 << 16;
char output_buffer[kOutputBuffer];

// A terminal gets what is held back at most this long after it was written
// (and at once for a message line, a question and at the end of every
// part): flushing every status row would let the terminal set the pace of a
// decode.
constexpr long long kShowEveryMs = 20;

// The coarse clock (the kernel's tick, a few milliseconds) is enough for
// that and costs a fraction of the exact one, read for every status row.
long long now_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A serial line or a pseudo-terminal may report no width: then COLUMNS
// tells, else the width of a terminal that never told.
std::size_t terminal_width() {
  constexpr std::size_t kDefaultWidth = 80;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  const char* columns = std::getenv("COLUMNS");
  char* end = nullptr;
  const long width = columns ? std::strtol(columns, &end, 10) : 0;
  return width > 0 && width <= 0xFFFF && *end == '\0' ? static_cast<std::size_t>(width) : kDefaultWidth;
}

void send_to_terminal() {
  if (output.to_send.empty()) return;
  tools::write_utf8(output.to_send, stdout);
  output.to_send.clear();
}

void show_on_terminal() {
  output.rows.flush(output.to_send);
  send_to_terminal();
  std::fflush(stdout);
  output.rows.set_width(terminal_width());  // it may have been resized
  output.shown_ms = now_ms();
}

// Standard output is written on this thread alone (the engine's threads
// never print), so without the stream's lock: a row costs a lock otherwise.
void write_engine_text(std::string_view bytes) {
  if (bytes.empty()) return;
  output.any = true;
  output.last = bytes.back();
  if (!output.terminal) {
    fwrite_unlocked(bytes.data(), 1, bytes.size(), stdout);
    return;
  }
  output.rows.write(bytes, output.to_send);
  // What was held back whole has no line feed.
  const bool message_line = !output.to_send.empty() && bytes.find('\n') != std::string_view::npos;
  send_to_terminal();
  if (message_line || bytes.back() != '\r' || now_ms() - output.shown_ms >= kShowEveryMs)
    show_on_terminal();
}

[[noreturn]] void exit_shown(int code) {
  show_on_terminal();
  std::exit(code);
}

int usage_error(const std::string& problem) {
  std::fprintf(stderr, "qorva: %s\n\n%s", problem.c_str(), kUsage);
  return kUsageStatus;
}

bool is_long_option(const char* arg) { return arg[0] == '-' && arg[1] == '-' && arg[2] != '\0'; }

// The first long option that is none of ours, or nullptr. A row that is an
// option's value ("-T --- 73 ---") is no option.
const char* unknown_long_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!is_long_option(argv[i]) || (i > 1 && engine::takes_value(argv[i - 1]))) continue;
    const std::string_view arg = argv[i];
    if (arg != kScan && arg != kMissingParts && arg != kRecovery && arg != kHelp && arg != kVersionOption)
      return argv[i];
  }
  return nullptr;
}

// --help or --version wherever it stands, as an option.
bool asks_for(int argc, char** argv, std::string_view option) {
  for (int i = 1; i < argc; ++i)
    if (option == argv[i] && (i == 1 || !engine::takes_value(argv[i - 1]))) return true;
  return false;
}

// Result 8 of an encode: what would fit, as the operator can ask for it.
void explain_too_many_parts(const engine::TooManyParts& t) {
  using engine::kLineBytes, engine::kMaxParts;
  if (t.length > engine::kMaxFileLength) {
    std::fprintf(stderr,
                 "qorva: '%s' has %lld bytes, more than the 8,094,720 of a set of 255 parts of 512"
                 " lines: nothing done.\n",
                 t.file.c_str(), t.length);
    return;
  }
  const long long lines = (t.length + kLineBytes - 1) / kLineBytes;
  const long long per_part = (lines + kMaxParts - 1) / kMaxParts;
  const long long parts_needed = (lines + t.lines - 1) / t.lines;
  std::fprintf(stderr,
               "qorva: '%s' needs %lld parts of %d lines, more than the 255 of a set: nothing done.\n"
               "-S %lld fits it: %lld parts of %lld lines.\n",
               t.file.c_str(), parts_needed, t.lines, per_part, (lines + per_part - 1) / per_part, per_part);
}

// A count of recovery parts, 1 to 255 (the encoder cuts it to what the set
// allows); 0 when the text is none.
int recovery_count(const char* text) {
  char* end = nullptr;
  const long count = std::strtol(text, &end, 10);
  return *text && *end == '\0' && count >= 1 && count <= 255 ? static_cast<int>(count) : 0;
}

// What --missing-parts and --recovery N ask for.
struct LongOptions {
  bool missing_parts = false;
  int recovery_parts = 0;
};

// --missing-parts and --recovery N may stand anywhere; the engine's command
// processor never sees them. Returns the new argument count, or -1 for a
// --recovery without a count.
int take_long_options(int argc, char** argv, LongOptions& options) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (kMissingParts == argv[i]) {
      options.missing_parts = true;
    } else if (kRecovery == argv[i]) {
      if (i + 1 == argc || !(options.recovery_parts = recovery_count(argv[i + 1]))) return -1;
      ++i;
    } else {
      argv[kept++] = argv[i];
    }
  }
  return kept;
}

// qorva --scan FILE... [-Y]: any number of files of any length.
int scan_command(int argc, char** argv, const LongOptions& options) {
  engine::ScanRequest request;
  request.missing_parts = options.missing_parts;
  for (int i = 2; i < argc; ++i) {
    if (strcasecmp(argv[i], "-Y") == 0)
      request.writing.noquery = true;
    else if (strcasecmp(argv[i], "-F") == 0)
      request.force = true;
    else
      request.files.push_back(argv[i]);
  }
  if (request.files.empty()) return usage_error("--scan needs at least one file");
  return engine::run(request).code;
}

void set_up_output() {
  // Past a file-size limit a write fails like one on a full disk, and the
  // engine's own clean-up and messages run instead of the process dying.
  std::signal(SIGXFSZ, SIG_IGN);
  output.terminal = isatty(STDOUT_FILENO);
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  engine::Host host;
  host.write = write_engine_text;
  if (output.terminal) {
    output.rows.set_width(terminal_width());
    host.flush = show_on_terminal;
    host.exit = exit_shown;
  }
  engine::set_host(host);
}

void end_output() {
  if (!output.terminal) return;
  show_on_terminal();
  // A status row or progress bar ends in a carriage return; keep it in view.
  if (output.last == '\r') std::fputs("\n", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* option = unknown_long_option(argc, argv))
    return usage_error(std::string("unknown option ") + option);
  if (asks_for(argc, argv, kHelp)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (asks_for(argc, argv, kVersionOption)) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  LongOptions options;
  argc = take_long_options(argc, argv, options);
  if (argc < 0) return usage_error("--recovery needs a count of 1 to 255");
  if (argc >= 2 && kScan == argv[1]) {
    set_up_output();
    const int status = scan_command(argc, argv, options);
    end_output();
    return status;
  }
  if (argc > engine::kArgRows) return usage_error("too many arguments");
  for (int i = 1; i < argc; ++i)
    if (std::strlen(argv[i]) >= static_cast<std::size_t>(engine::kArgWidth))
      return usage_error("an argument is longer than " + std::to_string(engine::kArgWidth - 1) + " characters");

  set_up_output();
  engine::Command command = engine::read_arguments(argc, argv);
  command.missing_parts = options.missing_parts;
  command.recovery_parts = options.recovery_parts;
  const engine::EncodeResult result = engine::run_command(command);
  end_output();
  if (result.ok) return 0;
  const int status = result.code != 0 ? result.code : 1;
  // Some failures are silent in the engine (the console shows them itself).
  std::fflush(stdout);  // before anything goes to standard error
  if (result.parti == -1)
    explain_too_many_parts(result.too_many_parts);
  else if (!output.any)
    std::fprintf(stderr, "qorva: nothing done (result %d, see qorva --help)\n", status);
  return status;
}
