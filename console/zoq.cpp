/*
 * Brings the console program from launch to its menu. The engine is wired to the host layer first,
 * then the operator's screen and cursor are saved before anything is drawn. The start screen, a
 * trial of the work directory and the choice of an output type follow, with the results kept in
 * the shared menu state. Control then passes to the menu for good.
 */
#include "console/zoq.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/menu.h"
#include "console/menu_state.h"
#include "console/settings.h"
#include "console/uscita.h"
#include "console/window.h"
#include "dispatch/linux_mailbox.h"
#include "dispatch/output_types.h"
#include "dispatch/split.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/reset.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {
namespace {

using namespace platform;

constexpr unsigned kStartPause = 3;
constexpr int kBackgroundCells = kScreenWidth * (kScreenHeight - 1);  // row 25 is the status line

// ZOQ in large letters: "#" a full block, the rest double lines.
constexpr const char* kLetters[] = {
    "#######\xBB  ######\xBB   ######\xBB   ",
    "\xC8\xCD\xCD###\xC9\xBC ##\xC9\xCD\xCD\xCD##\xBB ##\xC9\xCD\xCD\xCD##\xBB  ",
    "  ###\xC9\xBC  ##\xBA   ##\xBA ##\xBA   ##\xBA  ",
    " ###\xC9\xBC   ##\xBA   ##\xBA ##\xBA   ##\xBA  ",
    "#######\xBB \xC8######\xC9\xBC \xC8######\xC9##\xBB",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC  \xC8\xCD\xCD\xCD\xCD\xCD\xBC   "
    "\xC8\xCD\xCD\xCD\xCD\xCD\xBC\xC8\xCD\xBC",
};
constexpr int kLettersColumn = 15;
constexpr int kTextColumn = 4;

bool quiet_start(int argc, char** argv) { return argc > 1 && cp437::upper(argv[1]) == "NV"; }

void connect_engine() {
  engine::set_host(engine::Host{
      [](std::string_view text) { write_stdout(text); },
      [] { return platform::getch(); },
      [](std::size_t n) { return platform::gets(n); },
      [](int code) { platform::exit(code); },
  });
}

void start_screen() {
  window(12, 10, 71, 22);
  textcolor(color::kWhite);
  textbackground(color::kBlack);
  clrscr();
  for (int row = 0; row < 6; ++row) {
    gotoxy(kLettersColumn, row + 2);
    for (const char* c = kLetters[row]; *c; ++c) putch(*c == '#' ? cp437::kFullBlock : *c);
  }
  textbackground(color::kBlue);
  gotoxy(kTextColumn, 9);
  // An empty string in a 23-wide field gives 23 blanks, so a four-character version makes 23 + 4 +
  // 4 + 23 = 54 columns, the width of the lines below.
  cprintf("%23sZOQ %s%23s", "", versione, "");
  gotoxy(kTextColumn, 10);
  cprintf("       Send SPLIT qorva, Label, Info, Text, File      \r\n");
  gotoxy(kTextColumn, 11);
  cprintf("for Tsthost,TsthWin,FBB,WinFBB,TPK and Packet Terminal");
}

void background() {
  window(1, 1, kScreenWidth, kScreenHeight);
  textcolor(color::kLightCyan);
  textbackground(color::kBlack);
  clrscr();
  cputs(std::string(kBackgroundCells, cp437::kDarkShade));
}

void header() {
  char title[kRowWidth];
  std::snprintf(title, sizeof title, " ZOQ %s by Tarvio QQ0QQQ ", versione);
  // Rows 2 to 4 leave one interior row, which win makes active, so the text printed next lands on
  // screen row 3.
  win(title, 3, 2, 79, 4, 10, 4, 11);
  cprintf(" Send Split, Label, Info, Text, File (TSTHOST, TSTHWIN, FBB, TPK ...)");
}

// The import file named on the command line wins. Otherwise the programs
// are looked for in the table's order, the last one found winning; without
// any, a Linux mailbox's configuration gives the import file.
void detect_output(const std::string& import_option) {
  if (!import_option.empty()) {
    fbb_import = import_option;
    hh = dispatch::kFbb;
    return;
  }
  // kNewQvxOk is both the default and the sign that the search found nothing, which decides below
  // whether the configuration is read.
  hh = dispatch::kNewQvxOk;
  for (int type = 0; type < static_cast<int>(dispatch::kOutputTypes.size()); ++type) {
    const char* program = dispatch::kOutputTypes[static_cast<std::size_t>(type)].program;
    if (program && findfirst(program, &ffblk, attr::kSearchAll) == 0) hh = type;
  }
  if (hh != dispatch::kNewQvxOk) return;
  if (const auto import = dispatch::fbb_import_file(dispatch::fbb_config_file())) {
    fbb_import = *import;
    hh = dispatch::kFbb;
  }
}

// Without a work directory nothing can be sent: said on the start screen,
// before the operator fills in the menu for nothing.
void check_work_dir() {
  std::string why;
  const bool usable = dispatch::WorkDir::make(&why).has_value();
  // The directory is only a trial and is given up on both outcomes; usable was settled before
  // that.
  dispatch::remove_work_dir();
  if (usable) return;
  // The start window, still active here, spans screen rows 10 to 22, so its rows 12 and 13 are the
  // last two, just below the text.
  gotoxy(kTextColumn, 12);
  textcolor(color::kLightRed);
  textbackground(color::kBlack);
  cputs(why + ":");
  gotoxy(kTextColumn, 13);
  cputs("no file can be sent.");
  platform::sleep(kStartPause);
}

}  // namespace

int mouseOK() {
  mouse_show();
  return 0;
}

void mouseKO() { mouse_hide(); }

void main(int argc, char** argv, const std::string& import_option) {
  connect_engine();
  platform::on_interrupt(uscita);  // Ctrl-C leaves as Esc does on the menu
  const bool quiet = quiet_start(argc, argv);
  // Saved before the first clrscr below, which wipes what the operator had on the screen.
  curX = wherex();
  curY = wherey();
  gettext(1, 1, kScreenWidth, kScreenHeight, buffer);

  window(1, 1, kScreenWidth, kScreenHeight);
  textcolor(color::kWhite);
  textbackground(color::kBlack);
  clrscr();
  _setcursortype(kCursorHidden);
  mouseKO();
  mouseOK();

  start_screen();
  if (!quiet) {
    write_stdout("\a\a");
    platform::sleep(kStartPause);
  }
  check_work_dir();
  background();
  select = 1;
  header();
  ttt = platform::time();
  if (!load_settings()) bytes = kBytesDefault;
  // These two rows get their starting text after load_settings, whether or not it succeeded.
  std::snprintf(buf[kRowComputer], kRowWidth, "IBM");
  std::snprintf(buf[kRowDestination], kRowWidth, "SB QSPLIT @ITA");
  detect_output(import_option);
  // main is declared [[noreturn]], so menu must not come back: returning from here would be
  // undefined behaviour.
  menu();
}

void reset_program() {
  engine::reset();
  platform::reset();
  dispatch::reset();
  // Unqualified, this is the console's own reset: a name in the enclosing namespace hides the
  // platform::reset that the using directive brings in.
  reset();
}

}  // namespace console
