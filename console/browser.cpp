#include "console/browser.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "common/words.h"
#include "console/keys.h"
#include "console/listing_file.h"
#include "console/listing_rows.h"
#include "console/menu_state.h"
#include "console/saved_screen.h"
#include "console/window.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {
namespace {

using namespace platform;

constexpr int kPageRows = 14;
using color::kRed, color::kWhite, color::kYellow;
constexpr int kHighlightLeft = 1, kHighlightRight = 50;  // interior columns
constexpr std::size_t kTitleMax = 51;                    // the box's top edge between its corners
constexpr long kIncludeMax = 32000;                      // bytes of a text to include
constexpr int kDrives = 26;
constexpr int kBiosNotReady = 0x80;

// The BIOS number of a drive: floppies from 0, hard disks from 0x80 (C:).
int bios_drive(char letter) {
  const int place = cp437::upper(letter) - 'A';
  return place < 2 ? place : place + 126;
}

// One browser session: lists a directory, pages through it and acts on
// Enter, until a file is chosen or the operator cancels.
class Browser {
 public:
  explicit Browser(bool include) : include_(include), saved_({1, 1, kScreenWidth, kScreenHeight}) {}

  int run() {
    _setcursortype(kCursorHidden);
    if (!visit()) return finish(-1);
    for (;;) {
      const int scelta = next_key();
      switch (scelta) {
        case key::kEsc:
        case key::kOneMain:
        case key::kOneKeypad: return finish(-1);
        case key::kPgDn:
          if (d_ + kPageRows <= count_) {
            d_ += kPageRows;
            pos16_ = 1;
          }
          break;
        case key::kPgUp:
          if (d_ > kPageRows) {
            d_ -= kPageRows;
            pos16_ = 1;
          }
          break;
        case key::kDown: down(); break;
        case key::kUp: up(); break;
        case key::kEnter: {
          const Outcome outcome = enter();
          if (outcome.result) return *outcome.result;
          if (outcome.new_visit) continue;
          break;
        }
        default: break;
      }
      if ((scelta == key::kUp || scelta == key::kDown) && !ok_)
        take_row(d_ + pos16_ - 1);
      else
        show_page();
      ok_ = false;
    }
  }

 private:
  // Lists bufWIN_; a path too long for the listing's buffers keeps the
  // directory listed before. False when the listing file cannot be made.
  bool visit() {
    auto full = _fullpath(bufWIN_, kRowWidth);
    if (full && full->back() != '\\') *full += '\\';
    if (full && full->size() < kRowWidth) listed_ = cp437::upper(*full);
    bufWIN_ = listed_;
    const PathParts parts = fnsplit(bufWIN_);
    bufOK_ = parts.drive + parts.dir;

    // A title longer than the top edge would wrap over the frame: it is cut
    // where the corner begins.
    win(bufWIN_.substr(0, kTitleMax).c_str(), 4, 7, 56, 22, kWhite, kRed, kYellow);
    if (!listing_.create()) {
      cputs("\a\r\n  Cannot create the listing file.");
      platform::sleep(2);
      return false;
    }
    count_ = 0;
    write_rows();
    d_ = 1;
    pos16_ = 1;
    show_page();
    return true;
  }

  void add(const std::string& row) {
    listing_.add(row);
    ++count_;
  }

  static bool found(const std::string& pattern, int attrib, platform::ffblk& entry) {
    return findfirst(pattern.c_str(), &entry, attrib) == 0;
  }

  void write_rows() {
    platform::ffblk entry;
    if (found(bufOK_ + ".", attr::kDirectory, entry)) add(listing::this_directory_row());
    if (found(bufOK_ + "..", attr::kDirectory, entry)) add(listing::parent_row());
    // Files first, then subdirectories, each in directory order: two walks
    // through one search, which reads every entry's attributes only once.
    const std::string bufOLD = bufOK_ + "*.*";
    const int found_any = findfirst(bufOLD.c_str(), &entry, attr::kSearchAll);
    for (const bool subdirectories : {false, true}) {
      platform::ffblk walk = entry;  // a copy starts again at the first entry
      for (int done = found_any; done == 0; done = findnext(&walk)) {
        const std::string_view name = walk.ff_name;
        if (name == "." || name == ".." || listing::lists_as_subdirectory(walk.ff_attrib) != subdirectories)
          continue;
        add(subdirectories ? listing::subdirectory_row(name, walk.ff_fdate, walk.ff_ftime)
                           : listing::file_row(name, walk.ff_fsize, walk.ff_fdate, walk.ff_ftime,
                                               walk.ff_attrib));
      }
    }
    const int operators = getdisk();
    for (int b = 0; b < kDrives; ++b) {
      setdisk(b);
      if (getdisk() == b) add(listing::drive_row(b));
      setdisk(operators);
    }
  }

  // The listing is read from its start every time: the next row read is row n.
  void seek_row(int n) {
    listing_.rewind();
    std::string skipped;
    for (int i = 1; i < n && listing_.next(skipped); ++i) {
    }
  }

  // Rows d_ to d_ + 13, each behind a line start, so that the interior
  // scrolls up once and they fill its rows 1 to 14; the one under the
  // highlight goes whole into fileSCELTO.
  void show_page() {
    textcolor(kWhite);
    textbackground(kRed);
    clrscr();
    seek_row(d_);
    std::string row;
    for (int pos = 1; pos <= kPageRows; ++pos) {
      cputs("\r\n  ");
      if (!listing_.next(row)) continue;
      if (pos == pos16_) copy_row(fileSCELTO, row);
      cputs(listing::shown_part(row));
    }
    highlight(kWhite);
  }

  void take_row(int n) {
    seek_row(n);
    std::string row;
    if (listing_.next(row)) copy_row(fileSCELTO, row);
  }

  void highlight(int color) {
    textcolor(color);
    for (const int col : {kHighlightLeft, kHighlightRight}) {
      gotoxy(col, pos16_);
      cputs(std::string_view(&cp437::kFullBlock, 1));
    }
  }

  void down() {
    if (pos16_ > kPageRows || d_ + pos16_ > count_) return;
    highlight(kRed);
    if (++pos16_ == kPageRows + 1) {
      pos16_ = 1;
      d_ += kPageRows;
      ok_ = true;
    }
    highlight(kWhite);
  }

  void up() {
    highlight(kRed);
    if (pos16_ == 1 && d_ > kPageRows) {
      pos16_ = kPageRows + 1;
      d_ -= kPageRows;
      ok_ = true;
    }
    if (pos16_ > 1) --pos16_;
    highlight(kWhite);
  }

  // What Enter led to: the browser's result, or a new directory listed.
  struct Outcome {
    std::optional<int> result;
    bool new_visit = false;
  };

  // Acts on the highlighted row's type letter.
  Outcome enter() {
    const std::string row = fileSCELTO;
    const std::string word = common::first_word(row);
    switch (listing::type_letter(row)) {
      case listing::kThisDirectory: bufWIN_ = bufOK_ + "."; break;
      case listing::kParent: bufWIN_ = bufOK_ + ".."; break;
      case listing::kSubdirectory: bufWIN_ = bufOK_ + word + "\\"; break;
      case listing::kDrive:
        bufWIN_ = biosdisk_probe(bios_drive(word[0])) == kBiosNotReady ? bufOK_ : word;
        break;
      case listing::kFile: return {choose(bufOK_ + word)};
      default: return {};
    }
    if (!visit()) return {finish(-1)};
    return {std::nullopt, true};
  }

  // A file's full path that does not fit fileSCELTO is not taken: a cut
  // name would be another file.
  std::optional<int> choose(const std::string& path) {
    if (path.size() >= kRowWidth) return std::nullopt;
    copy_row(fileSCELTO, path);
    if (include_) {
      platform::ffblk entry;
      if (!found(path, attr::kSearchAll, entry) || entry.ff_fsize > kIncludeMax) return finish(-1);
    }
    return finish(0);
  }

  int finish(int result) {
    saved_.restore();
    _setcursortype(kCursorNormal);
    listing_.remove();
    return result;
  }

  const bool include_;
  const SavedScreen saved_;
  ListingFile listing_;
  // The directory to list, then the one listed: a full path ending in "\",
  // also the box's title. Every call starts at the root.
  std::string bufWIN_{"\\"};
  std::string listed_;  // the last directory listed
  std::string bufOK_;   // drive and directory of bufWIN_
  int count_ = 0;       // rows in the listing
  int d_ = 1;           // listing row at the top of the page: 1, 15, 29 ...
  int pos16_ = 1;       // highlighted position on the page, 1 to 14
  bool ok_ = false;     // the last Up or Down turned the page
};

}  // namespace

int winFILES() { return Browser(false).run(); }

int winINCLUDE() { return Browser(true).run(); }

}  // namespace console
