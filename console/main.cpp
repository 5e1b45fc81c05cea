// build/zoq: the console program on the terminal.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/state.h"
#include "console/zoq.h"
#include "platform/terminal.h"

namespace {

constexpr char kUsage[] =
    "Usage: zoq [NV]\n"
    "Posts one file to packet-radio mailboxes: fill in the menu and press F2.\n"
    "\n"
    "  NV          quiet start: no beeps and no 3-second pause (any letter case)\n"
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
  if (!platform::terminal::start()) return 1;
  console::main(argc, argv);
}
