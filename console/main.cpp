// build/zoq: the console program on the terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/menu_state.h"
#include "console/zoq.h"
#include "terminal/terminal.h"

namespace {

// Goes to stdout for --help and to stderr after an error. The range 1 to 255 stands here, in
// recovery_count and in its error text, so the three change together.
constexpr char kUsage[] =
    "Usage: zoq [NV] [--import FILE] [--recovery N]\n"
    "Posts one file to packet-radio mailboxes: fill in the menu and press F2.\n"
    "\n"
    "  NV              quiet start: no beeps and no 3-second pause (any letter case)\n"
    "  --import FILE   append the messages to FILE, the import file of a mailbox\n"
    "                  zoq cannot find by itself (output type \"Import in FBB\")\n"
    "  --recovery N    send N recovery messages after the file's (1 to 255): each\n"
    "                  station that lost up to N of them restores them itself\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "Keys: Up/Down choose a menu row, Enter changes it, F2 sends once the\n"
    "callsign, file, label, category, computer and destination are set, Esc or\n"
    "Ctrl-C leaves (so do 60 seconds without a key on the menu). In the lists and\n"
    "the file browser: the arrows, PgUp/PgDn, Enter takes, Esc cancels. The\n"
    "keypad's digits and Enter act as the main keys.\n"
    "\n"
    "Files: run zoq in the mailbox directory. It keeps the callsign and split size\n"
    "in QVX.DAT there, logs each job in QVX.LOG and appends the messages to the\n"
    "import file, which is\n"
    "  - FILE of --import;\n"
    "  - else that of the program found beside zoq: TSTHOST.IN (TSTHOST.EXE),\n"
    "    TSTHWIN.IN (TSTHWIN.EXE) or MAIL.IN (BINSERV.EXE, BINWFBB.EXE, TPK.EXE);\n"
    "  - else, for a Linux FBB mailbox, the \"import\" file of its configuration\n"
    "    (the file FBBCONF names, else /etc/ax25/fbb/fbb.conf);\n"
    "  - else QVX.OK.\n"
    "The output type row of the menu chooses another. The import file of --import\n"
    "or of a Linux mailbox is appended to when it exists; a new one is written\n"
    "whole beside it and then put in place, so the mailbox never imports half a job.\n"
    "\n"
    "zoq needs a terminal of at least 80 columns and 25 rows.\n";

constexpr int kUsageStatus = 2;
constexpr std::string_view kImport = "--import";
constexpr std::string_view kImportIs = "--import=";
constexpr std::string_view kRecovery = "--recovery";

// A count of recovery parts, 1 to 255; 0 when the text is none.
int recovery_count(const char* text) {
  char* end = nullptr;
  const long count = std::strtol(text, &end, 10);
  // An empty text also leaves end at a null, hence the test of *text. "12" gives 12; "12x", "0"
  // and "256" give 0. A number too large for long comes back as the largest or smallest long and
  // fails the range.
  return *text && *end == '\0' && count >= 1 && count <= 255 ? static_cast<int>(count) : 0;
}

// The command line with its long options taken out.
struct CommandLine {
  // The pointers are argv's own, not copies.
  std::vector<char*> args;  // the program's name, what the console reads, a null
  std::string import;       // --import FILE
  // 0 means the option was not given, as a given count of 0 is refused.
  int recovery = 0;         // --recovery N
  bool help = false, version = false;
  // Empty while all is well; the first error ends the reading.
  std::string error;        // why the command line does not fit
};

CommandLine read_command_line(int argc, char** argv) {
  CommandLine line;
  line.args.push_back(argv[0]);
  for (int i = 1; i < argc && line.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    // Words without a leading "--" pass through in their order, and so does a bare "--", which is
    // too short to be a long option.
    if (arg.size() <= 2 || !arg.starts_with("--"))
      line.args.push_back(argv[i]);
    else if (arg == "--help")
      line.help = true;
    else if (arg == "--version")
      line.version = true;
    else if (arg == kImport || arg.starts_with(kImportIs)) {
      // The separate form takes the next argument whatever it looks like, even "--help", and moves
      // i past it. A final "--import" and a bare "--import=" both come out empty and are refused.
      // Given twice, the last file counts.
      line.import = arg == kImport ? (i + 1 < argc ? argv[++i] : "") : arg.substr(kImportIs.size());
      if (line.import.empty()) line.error = "--import needs a file";
    } else if (arg == kRecovery) {
      // Only the separate form is known: "--recovery=5" ends as an unknown option.
      line.recovery = i + 1 < argc ? recovery_count(argv[++i]) : 0;
      if (line.recovery == 0) line.error = "--recovery needs a count of 1 to 255";
    } else
      line.error = "unknown option " + std::string(arg);
  }
  line.args.push_back(nullptr);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = read_command_line(argc, argv);
  // Errors come before --help and --version, so "--help --bogus" prints the error and returns 2.
  if (!line.error.empty()) {
    std::fprintf(stderr, "zoq: %s\n\n%s", line.error.c_str(), kUsage);
    return kUsageStatus;
  }
  // Help and version are answered before the terminal is started, so their output can go to a pipe
  // or file.
  if (line.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (line.version) {
    std::printf("zoq %s\n", console::versione);
    return 0;
  }
  // A write beyond a file-size limit then fails like a full disk, and the
  // failure paths run, instead of the signal ending the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  console::recovery_parts = line.recovery;
  if (!platform::terminal::start()) return 1;
  // The count leaves out the closing null: "zoq NV --recovery 3" gives three entries, zoq, NV and
  // the null, and a count of 2.
  console::main(static_cast<int>(line.args.size()) - 1, line.args.data(), line.import);
}
