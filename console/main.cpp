// build/zoq: the console program on the terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/state.h"
#include "console/zoq.h"
#include "terminal/terminal.h"

namespace {

constexpr char kUsage[] =
    "Usage: zoq [NV] [--recovery N]\n"
    "Posts one file to packet-radio mailboxes: fill in the menu and press F2.\n"
    "\n"
    "  NV          quiet start: no beeps and no 3-second pause (any letter case)\n"
    "  --recovery N  send N recovery messages after the file's (1 to 255): each\n"
    "              station that lost up to N of the file's messages restores\n"
    "              them itself (qorva(1))\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Keys: Up/Down choose a menu row, Enter changes it, F2 sends once the\n"
    "callsign, file, label, category, computer and destination are set, Esc or\n"
    "Ctrl-C leaves (so do 60 seconds without a key on the menu). In the lists and\n"
    "the file browser: the arrows, PgUp/PgDn, Enter takes, Esc cancels.\n"
    "\n"
    "Files: run zoq in the mailbox directory. It keeps the callsign and split size\n"
    "in QVX.DAT there, logs each job in QVX.LOG and appends the messages to the\n"
    "import file of the program it finds beside it: TSTHOST.IN, TSTHWIN.IN or\n"
    "MAIL.IN (FBB, WinFBB, TPK), otherwise QVX.OK.\n"
    "\n"
    "zoq needs a terminal of at least 80 columns and 25 rows.\n";

bool only_argument(int argc, char** argv, const char* option) {
  return argc == 2 && std::strcmp(argv[1], option) == 0;
}

// Takes --recovery N out of the arguments; the new count, or -1 when N is
// not a count of 1 to 255.
int take_recovery(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--recovery") != 0) {
      argv[kept++] = argv[i];
      continue;
    }
    char* end = nullptr;
    const long count = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
    if (!end || *end || end == argv[i + 1] || count < 1 || count > 255) return -1;
    console::recovery_parts = static_cast<int>(count);
    ++i;
  }
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  if (only_argument(argc, argv, "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (only_argument(argc, argv, "--version")) {
    std::printf("zoq %s\n", console::versione);
    return 0;
  }
  // A write beyond a file-size limit then fails like a full disk, and the
  // failure paths run, instead of the signal ending the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  argc = take_recovery(argc, argv);
  if (argc < 0) {
    std::fprintf(stderr, "zoq: --recovery needs a count of 1 to 255\n\n%s", kUsage);
    return 2;
  }
  if (!platform::terminal::start()) return 1;
  console::main(argc, argv);
}
