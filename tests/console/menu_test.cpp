/*
 * Runs the whole program from start-up to exit and checks the menu's rows, status line, marker,
 * timer and clean-up on the headless screen. A test first queues keys and probes, then calls
 * run_zoq, which plays them in that order and returns the exit code; a probe therefore sees the
 * screen as the keys before it left it. Menu state such as buf, lung and recovery_parts is global
 * and is set before the run, and the table tests call fresh_program before each case. Times are
 * measured from kStart on the headless clock.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "console/menu_state.h"
#include "dispatch/output_types.h"
#include "dispatch/workfiles.h"
#include "platform/cp437.h"
#include "tests/console/support.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using console::buf;

class MenuTest : public ConsoleTest {};

TEST_F(MenuTest, FirstRunShowsThePresets) {
  headless::probe([] {
    // The first row carries the marker, so its full width shows: 1 + 31 + 41 + 1 = 74 characters,
    // screen columns 4 to 77. The other rows come back without their trailing blanks.
    EXPECT_EQ(menu_line(1), "\xDB Type Send    : Send Split File" + std::string(41, ' ') + "\xDB");
    EXPECT_EQ(menu_line(2), "  Type select  : Write new QVX.OK");
    EXPECT_EQ(menu_line(3), "  Callsign     :");
    EXPECT_EQ(menu_line(4), "  Files Select :");
    EXPECT_EQ(menu_line(5), "  Label        :");
    EXPECT_EQ(menu_line(6), "  Bytes Split  : 10000");
    EXPECT_EQ(menu_line(7), "  Type file    :");
    EXPECT_EQ(menu_line(8), "  Computer     : IBM-Ms Dos");
    EXPECT_EQ(menu_line(9), "  Destination  : SB QSPLIT @ITA");
    EXPECT_EQ(menu_line(10), "  Include Text :");
    EXPECT_EQ(status_line(), "Selezione tipo di lavoro   : Invio Programma in parti(Split)");
    EXPECT_EQ(row_text(7).substr(2, 9), "\xC9\xB9 Esc Ab");
    EXPECT_EQ(row_text(3).substr(3, 20), " Send Split, Label, ");
    EXPECT_EQ(row_text(1), std::string(80, cp437::kDarkShade));
    EXPECT_EQ(cursor_shape(), kCursorHidden);
  });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_EQ(headless::beeps(), 0) << "NV starts quietly";
  // The row shows the long name IBM-Ms Dos, but the buffer holds the short one that goes into the
  // job.
  EXPECT_STREQ(buf[console::kRowComputer], "IBM");
  EXPECT_EQ(console::bytes, 10000);
}

TEST_F(MenuTest, StartScreenBeepsTwiceAndPausesUnlessQuiet) {
  headless::probe([] {
    EXPECT_EQ(headless::now(), kStart + 3);
    EXPECT_EQ(headless::beeps(), 2);
  });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq("any"), 1);
  EXPECT_TRUE(headless::script_done());

  // Sets the clock back and clears the beeps of the first run, so that the quiet start is measured
  // from zero.
  headless::start(kStart);
  headless::probe([] { EXPECT_EQ(headless::now(), kStart); });
  headless::keys({key::kEsc});
  // Mixed case shows that the quiet option is matched without regard to case.
  EXPECT_EQ(run_zoq("nV"), 1);
  EXPECT_EQ(headless::beeps(), 0);
}

// Without a work directory zoq says so on the start screen and waits, even
// on a quiet start, before the operator fills in the menu.
TEST_F(MenuTest, StartWithoutAWorkDirectorySaysSoFirst) {
  // A plain file under this name keeps the directory from being made. The clean-up at exit must
  // leave that file alone, which the last check confirms.
  TempDir::write(cp437::to_utf8(dispatch::kWorkDir), "a file in the way");
  headless::probe([] { EXPECT_EQ(headless::now(), kStart + 3); });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_EQ(TempDir::read(cp437::to_utf8(dispatch::kWorkDir)), "a file in the way");
}

// Without a file the split size is 10000, but a file whose number is absent or out of range, such
// as 999, gives 5850. The callsign is taken as written, in either case of letters, and cut at 39
// characters; the number behind an overlong one is still read, here 12000.
TEST_F(MenuTest, SettingsFileSetsCallsignAndSplitSize) {
  const struct {
    const char* content;  // nullptr: no file
    const char* sigla;
    const char* bytes_line;
  } cases[] = {
      {nullptr, "", "  Bytes Split  : 10000"},
      {"QQ0AB 5850\r\n", "QQ0AB", "  Bytes Split  : 5850 Standard AUTOQX"},
      {"qq0ab 32000", "qq0ab", "  Bytes Split  : 32000"},
      {"QQ0AB 999\r\n", "QQ0AB", "  Bytes Split  : 5850 Standard AUTOQX"},
      {"QQ0AB\r\n", "QQ0AB", "  Bytes Split  : 5850 Standard AUTOQX"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ 12000\r\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC",
       "  Bytes Split  : 12000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    fresh_program();
    fs::remove("QVX.DAT");
    if (c.content) TempDir::write("QVX.DAT", c.content);
    headless::probe([&] {
      // An empty callsign would leave a blank after the colon, which menu_line does not return, so
      // the expected text is trimmed too.
      EXPECT_EQ(menu_line(3), trimmed(std::string("  Callsign     : ") + c.sigla));
      EXPECT_EQ(menu_line(6), c.bytes_line);
    });
    headless::keys({key::kDown, key::kDown, key::kDown, key::kDown, key::kDown});
    headless::probe([&] {
      // The first 16 characters are the row's own heading up to the colon; the status line must
      // repeat what follows, for example " 5850 Standard AUTOQX".
      EXPECT_EQ(status_line(), "Bytes delle parti(Split)   :" + std::string(c.bytes_line).substr(16));
    });
    headless::keys({key::kEsc});
    EXPECT_EQ(run_zoq(), 1);
    EXPECT_TRUE(headless::script_done());
  }
}

TEST_F(MenuTest, MarkerStopsAtTheFirstAndLastRow) {
  const auto marked = [](int row) {
    const Cell& left = cell(4, 7 + row);
    return left.ch == static_cast<unsigned char>(cp437::kFullBlock) && (left.attr & 0x0F) == 15 &&
           (cell(77, 7 + row).attr & 0x0F) == 15;
  };
  headless::keys({key::kUp});
  headless::probe([&] {
    EXPECT_EQ(console::select, 1);
    EXPECT_TRUE(marked(1));
  });
  // Nine Downs lead from row 1 to row 10, so the last two must do nothing.
  for (int i = 0; i < 11; ++i) headless::keys({key::kDown});
  headless::probe([&] {
    EXPECT_EQ(console::select, 10);
    EXPECT_TRUE(marked(10));
    EXPECT_FALSE(marked(9));
    EXPECT_FALSE(marked(1));
    EXPECT_EQ(status_line(), "File di Testo inserito     :");
  });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_TRUE(headless::script_done());
}

// Several fields are still empty here, so F2 is refused with a beep and the menu stays open on its
// row.
TEST_F(MenuTest, F2WithAFieldMissingBeepsOnce) {
  headless::keys({key::kF2});
  headless::probe([] {
    EXPECT_EQ(headless::beeps(), 1);
    EXPECT_EQ(status_line(), "Selezione tipo di lavoro   : Invio Programma in parti(Split)");
  });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_TRUE(headless::script_done());
}

// zoq --recovery N: the kind of job says so before F2, at start and when
// the marker comes back to its row.
TEST_F(MenuTest, RecoveryPartsAreShownWithTheKindOfJob) {
  console::recovery_parts = 2;
  const std::string shown = "Selezione tipo di lavoro   : Invio Programma in parti(Split) + 2 Recovery";
  headless::probe([&] { EXPECT_EQ(status_line(), shown); });
  // Down replaces the status line with that of row 2, so Up has to build the text again, recovery
  // count included.
  headless::keys({key::kDown, key::kUp});
  headless::probe([&] { EXPECT_EQ(status_line(), shown); });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_TRUE(headless::script_done());
}

// The DOS programs beside zoq first, the last one found winning; without
// any, a Linux mailbox's configuration (FBBCONF here); --import before all.
TEST_F(MenuTest, DetectionTakesTheLastProgramFoundThenALinuxMailbox) {
  // The commented-out import line must be passed over in favour of the real one.
  const char* fbb_conf = "callsign = QQ0BBS\n# import = /not/this\nimport = /var/ax25/fbb/mail/mail.in\n";
  const struct {
    std::vector<const char*> files;
    const char* config;  // FBBCONF's file, or nullptr for none
    std::string import_option;
    int hh;
    const char* line;
    // Stays empty when a DOS program decides: BINSERV.EXE selects kFbb too, but the
    // configuration's import path is then not taken.
    const char* fbb_import;
  } cases[] = {
      {{}, nullptr, "", dispatch::kNewQvxOk, "  Type select  : Write new QVX.OK", ""},
      {{"TSTHOST.EXE"}, nullptr, "", dispatch::kTsthost, "  Type select  : Import in TSTHOST", ""},
      {{"binwfbb.exe", "tsthwin.exe"}, nullptr, "", dispatch::kWinFbb, "  Type select  : Import in WinFBB", ""},
      {{"TSTHOST.EXE", "tpk.exe"}, nullptr, "", dispatch::kTpk, "  Type select  : Import in TPK", ""},
      {{}, fbb_conf, "", dispatch::kFbb, "  Type select  : Import in FBB", "/var/ax25/fbb/mail/mail.in"},
      {{"BINSERV.EXE"}, fbb_conf, "", dispatch::kFbb, "  Type select  : Import in FBB", ""},
      {{"TSTHOST.EXE"}, fbb_conf, "", dispatch::kTsthost, "  Type select  : Import in TSTHOST", ""},
      {{}, "callsign = QQ0BBS\n", "", dispatch::kNewQvxOk, "  Type select  : Write new QVX.OK", ""},
      {{"TSTHOST.EXE"}, fbb_conf, "../in/mail.in", dispatch::kFbb, "  Type select  : Import in FBB",
       "../in/mail.in"},
  };
  const std::string config = fs::absolute("fbb.conf").string();
  ScopedEnv fbbconf("FBBCONF", config.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Also removes the configuration written by the case before, so with a null config FBBCONF
    // names a file that does not exist.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    for (const char* f : c.files) TempDir::write(f, "MZ");
    if (c.config) TempDir::write(config, c.config);
    fresh_program();
    headless::probe([&] { EXPECT_EQ(menu_line(2), c.line); });
    headless::keys({key::kEsc});
    EXPECT_EQ(run_zoq("NV", c.import_option), 1);
    EXPECT_EQ(console::hh, c.hh);
    EXPECT_EQ(console::fbb_import, c.fbb_import);
  }
}

// Each wait of 60 seconds is just within the limit, and the Down between them starts the count
// again: 60 + 60 = 120, and second 121 ends the run. No Esc is queued, so only the timer can end
// it.
TEST_F(MenuTest, SixtyIdleSecondsAreAllowedAndTheNextOneEndsTheProgram) {
  headless::pause(60);
  headless::keys({key::kDown});  // a key at 60 seconds restarts the timer
  headless::pause(60);
  headless::probe([] { EXPECT_EQ(headless::now(), kStart + 120); });
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_EQ(headless::now(), kStart + 121);
  EXPECT_EQ(console::select, 2);
}

TEST_F(MenuTest, UscitaRemovesTheWorkFilesAndGivesTheScreenBack) {
  const std::string work = cp437::to_utf8(dispatch::kWorkDir);
  fs::create_directory(work);
  TempDir::write(work + "/PART.P01", "x");
  TempDir::write(work + "/LOCKED.INF", "y");
  // A read-only file must not keep the work directory from being removed.
  fs::permissions(work + "/LOCKED.INF", fs::perms::owner_read);
  TempDir::write(dispatch::kStagingFile, "staged");
  TempDir::write("KEEP.TXT", "kept");

  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(TempDir::read(dispatch::kStagingFile), "staged") << "messages an earlier job could not hand over";
  EXPECT_TRUE(fs::exists("KEEP.TXT"));
  for (int y = 1; y <= kScreenHeight; ++y) EXPECT_EQ(row_text(y), std::string(80, ' ')) << "row " << y;
  EXPECT_EQ(cursor_shape(), kCursorNormal);
  EXPECT_EQ(cursor_screen_x(), 1);
  EXPECT_EQ(cursor_screen_y(), 1);
}

// The exit must neither follow the link nor remove it, or files in a directory that belongs to
// someone else would be lost.
TEST_F(MenuTest, UscitaDeletesNothingThroughALinkInThePlaceOfTheWorkDirectory) {
  const std::string work = cp437::to_utf8(dispatch::kWorkDir);
  fs::create_directory("theirs");
  TempDir::write("theirs/MAIL.IN", "someone's mail");
  fs::create_symlink("theirs", work);

  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_TRUE(fs::is_symlink(work));
  EXPECT_EQ(TempDir::read("theirs/MAIL.IN"), "someone's mail");
}

TEST_F(MenuTest, PathsTooLongForTheirRowAreCutOnTheLeft) {
  std::string dos = dir.dos_path(), host = ".";
  for (const char* sub : {"SUBDIR01", "SUBDIR02", "SUBDIR03", "SUBDIR04", "SUBDIR05", "SUBDIR06"}) {
    host += std::string("/") + sub;
    fs::create_directory(host);
    dos += std::string(sub) + "\\";
  }
  TempDir::write(host + "/DATA.BIN", std::string(10000, 'x'));
  const std::string file = dos + "DATA.BIN", text = dos + "NOTE.TXT";
  // Six directories of 8 + 1 characters make 54 and DATA.BIN adds 8, so the temporary directory's
  // DOS path must take 16. The tail lengths below depend on this total being longer than the row.
  ASSERT_EQ(file.size(), 78u);
  std::snprintf(buf[console::kRowFile], console::kRowWidth, "%s", file.c_str());
  std::snprintf(buf[console::kRowInclude], console::kRowWidth, "%s", text.c_str());
  // The file browser is not used here, so the size it would leave for the menu is set by hand.
  console::lung = 10000;
  const auto tail = [](const std::string& path, std::size_t n) {
    return "..." + path.substr(path.size() - n);
  };
  headless::probe([&] {
    // The heading takes 17 columns, the cut path 3 + 42 and the size and count 11: 73 in all,
    // which leaves column 74 of the row for the right marker. The size is in whole units of 1024,
    // so 10000 shows as 9k.
    EXPECT_EQ(menu_line(4), "  Files Select : " + tail(file, 42) + " 9k 2 Parts");
    EXPECT_EQ(menu_line(5), "  Label        :") << "the later rows stay in place";
    // With no size behind it the path may keep more: 17 + 3 + 53 = 73 again.
    EXPECT_EQ(menu_line(10), "  Include Text : " + tail(text, 53));
  });
  headless::keys({key::kDown, key::kDown, key::kDown});
  headless::probe([&] {
    EXPECT_EQ(status_line(), "Nome del File Selezionato  : " + tail(file, 46));
    // Positions 0 and 73 are the ends of the 74-column row; a path one character too long would
    // overwrite the second block.
    EXPECT_EQ(menu_line(4).substr(0, 1) + menu_line(4).substr(73), "\xDB\xDB") << "both markers";
    EXPECT_EQ(buf[console::kRowFile], file) << "the job has the whole path";
  });
  for (int i = 0; i < 6; ++i) headless::keys({key::kDown});
  headless::probe([&] { EXPECT_EQ(status_line(), "File di Testo inserito     : " + tail(text, 46)); });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
}

}  // namespace

namespace {

TEST_F(MenuTest, EngineTextGoesToTheScreenAtTheCursorAndItsExitEndsTheProgram) {
  headless::probe([] {
    platform::window(10, 5, 40, 8);
    platform::gotoxy(3, 2);
    engine::host().write("Part 1\nok\a");
    EXPECT_EQ(platform::row_text(6).substr(11, 6), "Part 1");
    EXPECT_EQ(platform::row_text(7).substr(9, 2), "ok");
    EXPECT_EQ(headless::beeps(), 1);
    engine::host().exit(10);
  });
  EXPECT_EQ(run_zoq(), 10);
}

}  // namespace
