#include "console/pickers.h"

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "common/words.h"
#include "console/keys.h"
#include "console/menu_state.h"
#include "console/saved_screen.h"
#include "console/window.h"
#include "dispatch/output_types.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace console {
namespace {

using namespace platform;

using color::kRed, color::kWhite, color::kYellow;

constexpr std::string_view kSendTypes[6] = {"Send Split File"};

// 7 columns of 14; "LOG" stands twice, the last four cells are empty.
constexpr std::string_view kCategories[98] = {
    "_PRIVAT_", "4DOS",     "QORVA",    "ANTENNE",  "ASSOCIAT", "BAYCOM",   "BPQ",
    "COMM",     "COMPACT",  "COMPONEN", "COMPUTER", "CONTEST",  "COPY",     "COSMO",
    "CW",       "DATABASE", "DIGIP",    "DIPLOM",   "DIRUTIL",  "DISKUTIL", "DOS",
    "DOSUTIL",  "DOSGAME",  "DX",       "LOG",      "ELETTRO",  "EPROM",    "FAX",
    "FBB",      "FILEDISK", "FILEUTIL", "GIFFLOW",  "FREQ",     "GAME",     "GEOGRAF",
    "GIF",      "GIFRADAM", "GIFANTEN", "GIFRADIO", "GP",       "GRAPHICS", "HAM",
    "HOUSE",    "INFO",     "INTERNET", "ISTRUZ",   "LINK",     "LOG",      "MARCONI",
    "METEO",    "MODEM",    "MODIF",    "MUSIC",    "OS2",      "OS2NET",   "OS2PROG",
    "OS2UTIL",  "PACKET",   "PRG",      "PROGRAM",  "PTM",      "RADIO",    "RADIOAM",
    "REGOL",    "RIG",      "SAT",      "SERVER",   "SOS",      "SP",       "SSTV",
    "STATIST",  "TCPIP",    "TEST",     "TESTPC",   "TIME",     "TOURS",    "TPK",
    "TSTH",     "USERS",    "UTILITY",  "VAR",      "VIRUS",    "VOLO",     "WIN",
    "WINCOMM",  "WINDBASE", "WINDESK",  "WINGAME",  "WINGRAPH", "WINICONS", "WINNT",
    "WINPROG",  "WINUTIL",  "WORD",
};

// The codes behind tipoC, row for row; the ninth has no name on screen.
constexpr std::string_view kComputerCodes[22] = {
    "IBM", "ATARI", "AMIGA", "C64", "MAC", "SPECTRUM", "MSX", "HP48", "LINUX",
};

struct Box {
  const char* title;
  int initX, initY, stopX, stopY, colore;
};

// Where the marker may go. xx is the column of the cell's left marker.
struct Grid {
  int rows;             // R: entries per column
  int last_row;         // yy runs from 1 to this
  int step;             // xx moves by this
  int right_limit;      // Right while xx is below it
  int left_limit;       // Left while xx is above it
  int marker_distance;  // the right marker stands this far from the left one

  int index(int xx, int yy) const { return (xx - 1) * rows / step + yy - 1; }
};

struct Picker {
  Box box;
  Rect saved;
  Grid grid;
  std::function<void()> write_entries;
};

// What Enter does with the marked entry: the picker's result, or nullopt to
// ignore the key and stay open.
using EnterRule = std::function<std::optional<int>(int index)>;

void one_column(std::span<const std::string_view> table) {
  for (const std::string_view entry : table)
    cprintf(" %-.*s\r\n", static_cast<int>(entry.size()), entry.data());
}

// Row by row, each behind a line start, so that after the last row the
// interior has scrolled up once and the grid fills its rows 1 to R.
void grid(std::span<const std::string_view> table, int columns, int rows, int width) {
  for (int row = 0; row < rows; ++row) {
    cputs("\r\n");
    for (int column = 0; column < columns; ++column) {
      const std::string_view entry = table[static_cast<std::size_t>(column * rows + row)];
      cprintf(column == 0 ? " %-*.*s" : "  %-*.*s", width, static_cast<int>(entry.size()),
              entry.data());
    }
  }
}

void marker(const Grid& g, int xx, int yy, int color) {
  textcolor(color);
  for (const int col : {xx, xx + g.marker_distance}) {
    gotoxy(col, yy);
    cputs(std::string_view(&cp437::kFullBlock, 1));
  }
}

int run(const Picker& p, const EnterRule& enter) {
  const SavedScreen saved(p.saved);
  win(p.box.title, p.box.initX, p.box.initY, p.box.stopX, p.box.stopY, p.box.colore, kRed, kYellow);
  textcolor(kWhite);
  textbackground(kRed);
  clrscr();
  p.write_entries();

  const Grid& g = p.grid;
  int xx = 1, yy = 1;
  marker(g, xx, yy, kWhite);
  for (;;) {
    int to_xx = xx, to_yy = yy;
    switch (next_key()) {
      case key::kEsc:
        saved.restore();
        return -1;
      case key::kDown:
        if (yy < g.last_row) ++to_yy;
        break;
      case key::kUp:
        if (yy > 1) --to_yy;
        break;
      case key::kRight:
        if (xx < g.right_limit) to_xx += g.step;
        break;
      case key::kLeft:
        if (xx > g.left_limit) to_xx -= g.step;
        break;
      case key::kEnter:
        if (const auto result = enter(g.index(xx, yy))) {
          saved.restore();
          return *result;
        }
        break;
      default: break;
    }
    if (to_xx != xx || to_yy != yy) {
      marker(g, xx, yy, kRed);
      xx = to_xx;
      yy = to_yy;
      marker(g, xx, yy, kWhite);
    }
  }
}

// One column: Right and Left never move, markers in interior columns 1 and 41.
constexpr Grid one_column_grid(int rows, int last_row) { return {rows, last_row, 1, 1, 1, 40}; }

}  // namespace

int Send() {
  const Picker p{{" Insert Type Send ", 10, 9, 52, 17, 11},
                 {9, 8, 53, 17},
                 one_column_grid(6, 1),
                 [] { one_column(kSendTypes); }};
  return run(p, [](int i) -> std::optional<int> {
    ii = i;
    return 0;
  });
}

int Type() {
  std::string_view texts[dispatch::kOutputTypes.size()];
  for (std::size_t i = 0; i < std::size(texts); ++i) texts[i] = dispatch::kOutputTypes[i].tipo1;
  const Picker p{{" Insert Type OutPut ", 10, 9, 52, 18, 11},
                 {9, 8, 53, 17},
                 one_column_grid(7, 7),
                 [&texts] { one_column(texts); }};
  return run(p, [](int i) -> std::optional<int> {
    hh = i;
    return 0;
  });
}

int TypeGENERE() {
  const Picker p{{" Type-Category ", 4, 7, 77, 22, 15},
                 {1, 1, kScreenWidth, kScreenHeight},
                 {14, 14, 10, 60, 10, 9},
                 [] { grid(kCategories, 7, 14, 8); }};
  return run(p, [](int i) -> std::optional<int> {
    const std::string word = common::first_word(kCategories[i]);
    if (!word.empty()) copy_row(buf[kRowCategory], word);
    return 0;
  });
}

int TypeCOMPUTER() {
  std::string_view names[21];
  for (std::size_t i = 0; i < std::size(names); ++i) names[i] = tipoC[i];
  const Picker p{{" Type-Computer ", 8, 9, 69, 17, 15},
                 {7, 8, 70, 17},
                 {7, 7, 20, 36, 20, 18},
                 [&names] { grid(names, 3, 7, kNameWidth); }};
  return run(p, [](int i) -> std::optional<int> {
    if (kComputerCodes[i].empty()) return std::nullopt;
    copy_row(buf[kRowComputer], kComputerCodes[i]);
    return i;
  });
}

}  // namespace console
