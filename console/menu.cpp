#include "console/menu.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "common/words.h"
#include "console/browser.h"
#include "console/editors.h"
#include "console/menu_job.h"
#include "console/menu_state.h"
#include "console/pickers.h"
#include "console/prompts.h"
#include "console/uscita.h"
#include "console/window.h"
#include "dispatch/output_types.h"
#include "dispatch/partcount.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {
namespace {

using namespace platform;

// "╣ Esc Abort, ◄─┘ Change, ↑↓ Select, F2 Start ╠"
constexpr char kTitle[] = "\xB9 Esc Abort, \x11\xC4\xD9 Change, \x18\x19 Select, F2 Start \xCC";
constexpr char kAutoqx[] = " Standard AUTOQX ";
constexpr Rect kMenuBox{3, 7, 79, 22};
constexpr int kMarkerRight = 74;  // interior column of the right marker
// Paths longer than their line are shown cut on the left behind an
// ellipsis: a menu line stops short of the right marker, the status line
// short of its last cell, which would scroll it.
constexpr std::size_t kMenuLineMax = kMarkerRight - 1;
constexpr std::size_t kStatusLineMax = 78;
constexpr std::string_view kEllipsis = "...";
constexpr char kFileLabel[] = "  Files Select : ";
constexpr char kIncludeLabel[] = "  Include Text : ";
constexpr char kFileStatus[] = "Nome del File Selezionato  : ";
constexpr char kIncludeStatus[] = "File di Testo inserito     : ";

// The path whole when it has room characters or fewer, else its end behind "...".
std::string fitted(std::string_view path, std::size_t room) {
  if (path.size() <= room) return std::string(path);
  // With room for 10, a 15-character path becomes "..." and its last 7 characters; the end is kept
  // because it holds the file name.
  const std::size_t kept = room > kEllipsis.size() ? room - kEllipsis.size() : 0;
  return std::string(kEllipsis) + std::string(path.substr(path.size() - kept));
}

// label, the path and tail in at most width characters.
std::string path_line(std::string_view label, std::string_view path, std::string_view tail,
                      std::size_t width) {
  // The subtraction is unsigned, so label and tail together must fit in width. The file status
  // label has 29 characters, which leaves 49 of 78 for the path.
  return std::string(label) + fitted(path, width - label.size() - tail.size()) + std::string(tail);
}

const char* output_name() { return dispatch::kOutputTypes[static_cast<std::size_t>(hh)].tipo; }
// An hc outside the table, such as a negative one, shows as a blank name.
const char* computer_name() { return hc >= 0 && hc < static_cast<int>(std::size(tipoC)) ? tipoC[hc] : ""; }
const char* autoqx() { return bytes == kBytesAutoqx ? kAutoqx : ""; }

// Recovery parts asked for on the command line, shown with the kind of job.
std::string recovery_note() {
  return recovery_parts ? " + " + std::to_string(recovery_parts) + " Recovery" : "";
}

void status_window() {
  // This stays the current window after the call, so whoever draws in the menu box next must
  // select that window again.
  window(1, 25, 79, 25);
  textattr(color::kYellow);
  clrscr();
}

void status_line() {
  status_window();
  switch (select) {
    case 1: cprintf("Selezione tipo di lavoro   : Invio Programma in parti(Split)%s", recovery_note().c_str()); break;
    case 2: cprintf("Selezione tipo di Terminale: %s", output_name()); break;
    case 3: cprintf("Nominativo di chi invia    : %s", sigla); break;
    case 4: cputs(path_line(kFileStatus, buf[kRowFile], "", kStatusLineMax)); break;
    case 5: cprintf("Breve Descrizione del File : %s", buf[kRowLabel]); break;
    case 6: cprintf("Bytes delle parti(Split)   : %ld%s", static_cast<long>(bytes), autoqx()); break;
    case 7: cprintf("Genere del File            : %s", buf[kRowCategory]); break;
    case 8: cprintf("Tipo di Computer           : %s", computer_name()); break;
    case 9: cprintf("Destinazione-indirizzo     : %s", buf[kRowDestination]); break;
    case 10: cputs(path_line(kIncludeStatus, buf[kRowInclude], "", kStatusLineMax)); break;
  }
}

void marker(int row, int color) {
  textcolor(color);
  for (const int col : {1, kMarkerRight}) {
    gotoxy(col, row);
    putch(cp437::kFullBlock);
  }
}

int part_count() {
  const std::string file = common::first_word(buf[kRowFile]);
  // An empty file row counts as 0 without asking the engine; draw_menu takes such a count as no
  // file chosen.
  return file.empty() ? 0 : dispatch::PartiCHECK(file.c_str(), static_cast<std::uint16_t>(bytes));
}

bool fields_complete() {
  // The include text is left out because it is optional; the callsign is checked apart, as it is
  // not a row of buf.
  for (const int row : {kRowFile, kRowLabel, kRowCategory, kRowComputer, kRowDestination})
    if (buf[row][0] == '\0') return false;
  return sigla[0] != '\0';
}

// The row's Enter action; false when it did nothing (no redraw).
bool enter(int row) {
  switch (row) {
    case 1: Send(); break;
    case 2: Type(); break;
    case 3: callsign_prompt(); break;
    case 4: file_choice(); break;
    case 5:
      // A label needs a callsign first; without one no editor opens, so the screen needs no
      // redraw.
      if (sigla[0] == '\0') return false;
      Label();
      break;
    case 6: Bytes(); break;
    case 7: TypeGENERE(); break;
    case 8:
      // Esc gives -1, which must not replace the computer chosen earlier.
      if (const int r = TypeCOMPUTER(); r >= 0) hc = r;
      break;
    case 9: destination_prompt(); break;
    case 10:
      // On cancel the earlier include file stays; otherwise just the first word of the choice is
      // kept, cut to the row's width.
      if (winINCLUDE() != -1)
        std::snprintf(buf[kRowInclude], kRowWidth, "%s", common::first_word(fileSCELTO).c_str());
      break;
  }
  // Also true when the operator cancelled, so the menu is drawn afresh after any editor.
  return true;
}

// Runs keys until one leads to a redraw.
void keys() {
  for (;;) {
    t = platform::time();
    if (t - tempo > kIdleSeconds) uscita();
    // This call only looks for a waiting key, so the idle check above keeps running; the read
    // below takes the key.
    if (!bioskey(1)) continue;
    tempo = t;
    conferma = bioskey(0);
    if (conferma == 0) continue;
    // status_line leaves the bottom line as the current window, and the marker's coordinates count
    // from the menu's interior.
    window(kMenuBox.left + 1, kMenuBox.top + 1, kMenuBox.right - 1, kMenuBox.bottom - 1);
    textattr(0);
    switch (conferma) {
      // uscita does not return, so control cannot fall into the arrow case.
      case key::kEsc: uscita();
      case key::kDown:
      case key::kUp: {
        const int step = conferma == key::kDown ? 1 : -1;
        if (select + step < 1 || select + step > kMenuRows) break;
        // The old row's marker is painted over in blue before select moves on, since select is the
        // only record of where it stands.
        marker(select, color::kBlue);
        select += step;
        marker(select, color::kWhite);
        break;
      }
      case key::kF2:
        if (fields_complete()) {
          run_job();
        } else {
          write_stdout("\a");
        }
        break;
      case key::kEnter:
        // Returning hands the redraw to menu(); a refused action stays in this loop.
        if (enter(select)) return;
        break;
      default: break;
    }
    status_line();
  }
}

}  // namespace

void draw_menu() {
  _setcursortype(kCursorHidden);
  if (bytes < kBytesMin || bytes > kBytesMax) bytes = kBytesAutoqx;
  status_window();
  cprintf("Selezione tipo di lavoro   : Invio Programma in parti(Split)%s",
          recovery_parts ? recovery_note().c_str() : " ");
  win(kTitle, kMenuBox.left, kMenuBox.top, kMenuBox.right, kMenuBox.bottom, color::kYellow, color::kBlue,
      color::kWhite);
  const int count = part_count();
  // Whatever the engine printed during the count gives way to the menu.
  clrscr();
  cprintf("  Type Send    : %s", send[ii]);
  cprintf("\r\n  Type select  : %s", output_name());
  cprintf("\r\n  Callsign     : %s", sigla);
  if (count > 0) {
    char size_and_count[48];
    std::snprintf(size_and_count, sizeof size_and_count, " %ldk %d Parts", lung / 1024, count);
    cputs("\r\n" + path_line(kFileLabel, buf[kRowFile], size_and_count, kMenuLineMax));
  } else {
    cprintf("\r\n  Files Select :");
    buf[kRowFile][0] = '\0';
  }
  cprintf("\r\n  Label        : %s", buf[kRowLabel]);
  cprintf("\r\n  Bytes Split  : %ld%s", static_cast<long>(bytes), autoqx());
  cprintf("\r\n  Type file    : %s", buf[kRowCategory]);
  cprintf("\r\n  Computer     : %s", computer_name());
  cprintf("\r\n  Destination  : %s", buf[kRowDestination]);
  cputs("\r\n" + path_line(kIncludeLabel, buf[kRowInclude], "", kMenuLineMax));
  marker(select, color::kWhite);
  tempo = platform::time();
}

void menu() {
  for (;;) {
    draw_menu();
    keys();
  }
}

}  // namespace console
