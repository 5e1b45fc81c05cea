// The file browsers on a directory tree built by each test. The keys come
// from an operator who reads the screen: to pick a row they page until the
// row is in sight, move the highlight onto it and press Enter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "console/browser.h"
#include "console/listing_file.h"
#include "console/menu_state.h"
#include "console/prompts.h"
#include "console/zoq.h"
#include "dispatch/partcount.h"
#include "dispatch/workfiles.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/console/ui_support.h"
#include "tests/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace platform;
using ui_test::text_at;

constexpr int kInteriorTop = 8;  // screen row of the first listing row
constexpr int kNameColumn = 7;   // screen column where a row's text starts

// The listing row shown at page position pos (1 to 14), as far as it is shown.
std::string shown(int pos) { return text_at(kNameColumn, kInteriorTop - 1 + pos, 47); }

// The page position of the highlight; 0 when none is drawn.
int highlighted() {
  for (int pos = 1; pos <= 14; ++pos) {
    const Cell& c = cell(5, kInteriorTop - 1 + pos);
    if (c.ch == 0xDB && c.attr == 0x4F) return pos;
  }
  return 0;
}

// The page position of the row whose name is `name`; 0 when not on this page.
int position_of(const std::string& name) {
  for (int pos = 1; pos <= 14; ++pos) {
    const std::string row = shown(pos);
    if (row.compare(0, name.size(), name) == 0 && row[name.size()] == ' ') return pos;
  }
  return 0;
}

std::string title() { return text_at(5, 7, 51); }

const std::string kThisRow =
    ".             <\xC4\xC4\xC4\xC4\xC4\xC4> [This Directory ]        U";
const std::string kParentRow =
    "..            <\xCD\xCD\xCD\xCD\xCD\xCD> [Lower Directory]        L";
const std::string kDriveC = "C:\\           <-[HD]-> [Main Hardisk   ]        H";

// One thing the operator does: press a key, pick a row by name, or look at
// the screen (a check that runs before the next key).
struct Step {
  int key = 0;
  std::string pick;
  std::function<void()> look;
};
Step press(int key) { return {key, {}, {}}; }
Step pick(std::string name) { return {0, std::move(name), {}}; }
Step look(std::function<void()> f) { return {0, {}, std::move(f)}; }

class Operator final : public Backend {
 public:
  explicit Operator(std::deque<Step> steps) : steps_(std::move(steps)) {}

  bool key_waiting() override { return true; }
  int next_key() override {
    if (++keys_ > kKeyLimit) throw headless::ScriptExhausted();
    while (!steps_.empty()) {
      Step& s = steps_.front();
      if (s.look) {
        s.look();
        steps_.pop_front();
        continue;
      }
      if (s.pick.empty()) {
        const int key = s.key;
        steps_.pop_front();
        return key;
      }
      const int target = position_of(s.pick);
      if (target == 0) return key::kPgDn;
      if (highlighted() < target) return key::kDown;
      if (highlighted() > target) return key::kUp;
      steps_.pop_front();
      return key::kEnter;
    }
    throw headless::ScriptExhausted();
  }
  long now() override { return clock_; }
  void sleep(unsigned seconds) override { clock_ += seconds; }
  void beep() override {}
  void sound(unsigned) override {}
  void present(bool) override {}
  [[noreturn]] void exit(int code) override { throw headless::ProgramExit{code}; }

 private:
  static constexpr int kKeyLimit = 2000;  // a pick that can never succeed
  std::deque<Step> steps_;
  int keys_ = 0;
  long clock_ = 0;
};

void operate(std::deque<Step> steps) {
  reset_screen();
  set_backend(std::make_unique<Operator>(std::move(steps)));
}

// The listing file is made in a root of the test's own.
const std::string kListingName =
    "\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.FIL";

class ListingRoot {
 public:
  ListingRoot() {
    std::string pattern = "/tmp/zoq-root-XXXXXX";
    root_ = ::mkdtemp(pattern.data());
  }
  // The browser's listing file goes here from now on.
  void use() const { console::ListingFile::set_default_places(root_, root_); }
  ~ListingRoot() {
    console::ListingFile::set_default_places({}, {});
    fs::remove_all(root_);
  }
  // Nothing of the listing file stays on disk, while browsing or after.
  bool empty() const { return fs::is_empty(root_); }
  // Whether this process holds the listing file made here open.
  bool open_here() const {
    const std::string made = (root_ / kListingName).string() + " (deleted)";
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      if (fs::read_symlink(fd.path(), ignored) == made) return true;
    }
    return false;
  }

 private:
  fs::path root_;
};

void set_mtime(const fs::path& path, int year, int month, int day, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    console::reset_program();
    headless::start();
    listing_root_.use();
  }
  void TearDown() override { headless::start(); }

  // Into the test's tree from the root, then the steps.
  void walk(std::deque<Step> steps) {
    steps.push_front(pick(tree_.dos_name()));
    steps.push_front(pick("TMP"));
    operate(std::move(steps));
  }

  bool listing_gone() const { return listing_root_.empty(); }

  ListingRoot listing_root_;
  TempDir tree_;
};

TEST_F(Browser, StartsAtTheRootAndPutsEverythingBackOnEsc) {
  operate({look([this] {
             EXPECT_EQ(title().substr(0, 4), "C:\\\xCD");
             EXPECT_NE(shown(1).substr(0, 2), ". ") << "the root has no . row";
             EXPECT_NE(shown(1).substr(0, 3), ".. ");
             EXPECT_EQ(highlighted(), 1);
             EXPECT_TRUE(listing_root_.open_here());
             EXPECT_TRUE(listing_gone());
           }),
           press(key::kEsc)});
  window(1, 1, 80, 25);
  textattr(0x1E);
  for (int y = 1; y < 25; ++y) cprintf("%-80.80s", "the menu");
  gotoxy(9, 4);
  const std::string before = ui_test::snapshot({1, 1, 80, 25});
  EXPECT_EQ(console::winFILES(), -1);
  EXPECT_EQ(ui_test::snapshot({1, 1, 80, 25}), before);
  EXPECT_EQ(wherex(), 9);
  EXPECT_EQ(wherey(), 4);
  EXPECT_EQ(cursor_shape(), kCursorNormal);
  EXPECT_FALSE(listing_root_.open_here());
  EXPECT_TRUE(listing_gone());
}

TEST_F(Browser, NoPlaceForTheListingFileCancels) {
  console::ListingFile::set_default_places("/no-such-root-dir", "/no-such-temp-dir");
  operate({});  // no key: the browser must not wait for one
  EXPECT_EQ(console::winFILES(), -1);
  EXPECT_EQ(cursor_shape(), kCursorNormal);
}

TEST_F(Browser, OneOnEitherKeyCancels) {
  for (const int one : {key::kOneMain, key::kOneKeypad}) {
    operate({press(one)});
    EXPECT_EQ(console::winINCLUDE(), -1);
    EXPECT_TRUE(listing_gone());
  }
}

// ".", "..", F01.TXT to F27.TXT and the drive C: make 30 rows.
class Paging : public Browser {
 protected:
  void SetUp() override {
    Browser::SetUp();
    for (int i = 1; i <= 27; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%02d.TXT", i);
      tree_.write(name, "x");
    }
  }
  static Step top_and_highlight(const std::string& top, int pos) {
    return look([=] {
      EXPECT_EQ(shown(1).substr(0, top.size()), top);
      EXPECT_EQ(highlighted(), pos);
    });
  }
};

TEST_F(Paging, PgUpAndPgDn) {
  walk({top_and_highlight(".  ", 1),
        press(key::kPgUp), top_and_highlight(".  ", 1),
        press(key::kDown), press(key::kDown), press(key::kPgDn), top_and_highlight("F13.TXT", 1),
        press(key::kPgDn), top_and_highlight("F27.TXT", 1),
        look([] {
          EXPECT_EQ(shown(2).substr(0, 4), "C:\\ ");
          EXPECT_EQ(shown(3), std::string(47, ' '));
        }),
        press(key::kPgDn), top_and_highlight("F27.TXT", 1),
        press(key::kPgUp), top_and_highlight("F13.TXT", 1),
        press(key::kPgUp), top_and_highlight(".  ", 1),
        press(key::kEsc)});
  EXPECT_EQ(console::winFILES(), -1);
}

TEST_F(Paging, UpAndDownTurnPages) {
  std::deque<Step> steps{top_and_highlight(".  ", 1), press(key::kUp), top_and_highlight(".  ", 1)};
  for (int i = 0; i < 13; ++i) steps.push_back(press(key::kDown));
  steps.push_back(top_and_highlight(".  ", 14));
  steps.push_back(press(key::kDown));
  steps.push_back(top_and_highlight("F13.TXT", 1));
  steps.push_back(press(key::kUp));
  steps.push_back(top_and_highlight(".  ", 14));
  steps.push_back(look([] { EXPECT_EQ(shown(14).substr(0, 8), "F12.TXT "); }));
  // On the last page: Down reaches the drive row, the last one, and stops there.
  for (const int k : {key::kPgDn, key::kPgDn, key::kDown, key::kDown}) steps.push_back(press(k));
  steps.push_back(top_and_highlight("F27.TXT", 2));
  // Enter acts on the row under the highlight, kept in step with it.
  steps.push_back(press(key::kUp));
  steps.push_back(press(key::kEnter));
  walk(std::move(steps));
  EXPECT_EQ(console::winFILES(), 0);
  EXPECT_EQ(std::string(console::fileSCELTO), tree_.dos_path() + "F27.TXT");
}

TEST_F(Browser, RowsShowDateTimeAndAttributes) {
  tree_.write("DATED.TXT", std::string(1234, 'd'));
  set_mtime(tree_.path() / "DATED.TXT", 2005, 3, 7, 14, 30, 12);
  tree_.write(".secret", "hidden");
  fs::create_directories(tree_.path() / "GAMES");
  set_mtime(tree_.path() / "GAMES", 2010, 12, 31, 23, 59, 58);
  walk({look([] {
          EXPECT_EQ(shown(1), kThisRow.substr(0, 47));
          EXPECT_EQ(shown(2), kParentRow.substr(0, 47));
          // The host sorts ".secret" first; DOS shows it through its alias.
          EXPECT_EQ(shown(3), "SECRET~1             6 " + shown(3).substr(23, 18) + ".H...A");
          EXPECT_EQ(shown(4), "DATED.TXT         1234 07\\03\\05 14:30:12 .....A");
          EXPECT_EQ(shown(5), "GAMES         <SubDir> 31\\12\\10 23:59:58        D"s.substr(0, 47));
          EXPECT_EQ(shown(6), kDriveC.substr(0, 47));
          EXPECT_EQ(shown(7), std::string(47, ' '));
        }),
        press(key::kEsc)});
  EXPECT_EQ(console::winFILES(), -1);
}

TEST_F(Browser, ThisParentSubdirectoryAndDrive) {
  fs::create_directories(tree_.path() / "GAMES");
  const std::string here = tree_.dos_path();
  const auto title_is = [](std::string path) {
    return look([path] { EXPECT_EQ(title().substr(0, path.size() + 1), path + "\xCD"); });
  };
  walk({title_is(here),
        pick("."), title_is(here),
        pick("GAMES"), title_is(here + "GAMES\\"),
        look([] { EXPECT_EQ(shown(1).substr(0, 2), ". "); }),
        pick(".."), title_is(here),
        pick(".."), title_is("C:\\TMP\\"),
        pick("C:\\"), title_is("C:\\"),
        press(key::kEsc)});
  EXPECT_EQ(console::winFILES(), -1);
  EXPECT_TRUE(listing_gone());
}

TEST_F(Browser, IncludeTakesAtMost32000Bytes) {
  tree_.write("S32000.TXT", std::string(32000, 't'));
  tree_.write("S32001.TXT", std::string(32001, 't'));
  walk({pick("S32000.TXT")});
  EXPECT_EQ(console::winINCLUDE(), 0);
  EXPECT_EQ(std::string(console::fileSCELTO), tree_.dos_path() + "S32000.TXT");
  EXPECT_TRUE(listing_gone());

  walk({pick("S32001.TXT")});
  EXPECT_EQ(console::winINCLUDE(), -1);
  EXPECT_TRUE(listing_gone());

  walk({pick("S32001.TXT")});
  EXPECT_EQ(console::winFILES(), 0) << "only the text to include is limited";
}

TEST_F(Browser, LongHostNameIsChosenThroughItsAlias) {
  tree_.write("My long name.txt", std::string(3000, 'L'));
  walk({pick("MYLONG~1.TXT")});
  ASSERT_EQ(console::winFILES(), 0);
  const std::string chosen = console::fileSCELTO;
  EXPECT_EQ(chosen, tree_.dos_path() + "MYLONG~1.TXT");
  // Before F2 a name appears that sorts first and shares the alias stem.
  tree_.write("My long a.txt", "another file");
  EXPECT_EQ(host_path(chosen), (tree_.path() / "My long name.txt").string());
  EXPECT_EQ(dispatch::PartiCHECK(chosen.c_str(), 5850), 1) << "the engine opens it";
}

TEST_F(Browser, RowsThatCannotNameAFileWhollyAreNotTaken) {
  // A size of ten digits widens the row past its type letter.
  fs::resize_file((tree_.write("HUGE.BIN", ""), tree_.path() / "HUGE.BIN"), 1'000'000'000);
  walk({pick("HUGE.BIN"),
        look([this] {
          EXPECT_EQ(title().substr(0, tree_.dos_path().size()), tree_.dos_path());
          EXPECT_EQ(shown(position_of("HUGE.BIN")).substr(0, 23), "HUGE.BIN     1000000000");
        }),
        press(key::kEsc)});
  EXPECT_EQ(console::winFILES(), -1);
}

TEST_F(Browser, DirectoryPathsStayWithin79Characters) {
  // C:\TMP\ZQXXXXXX\ and seven levels of nine characters make 79; an eighth
  // level would make 88, and so would a file name in the seventh.
  fs::path deep = "";
  std::deque<Step> steps;
  for (int level = 1; level <= 7; ++level) {
    deep /= "LEVEL00" + std::to_string(level);
    steps.push_back(pick("LEVEL00" + std::to_string(level)));
  }
  fs::create_directories(tree_.path() / deep / "LEVEL008");
  tree_.write(deep / "A.TXT", "a");
  steps.push_back(look([] {
    EXPECT_EQ(text_at(56, 7, 1), "\xBB") << "a long title leaves the frame whole";
    EXPECT_EQ(text_at(4, 8, 1), "\xBA");
  }));
  steps.push_back(pick("LEVEL008"));
  steps.push_back(look([] { EXPECT_NE(position_of("LEVEL008"), 0) << "still in the seventh level"; }));
  steps.push_back(pick("A.TXT"));
  steps.push_back(look([] { EXPECT_NE(position_of("A.TXT"), 0) << "still browsing"; }));
  steps.push_back(press(key::kEsc));
  walk(std::move(steps));
  EXPECT_EQ(console::winFILES(), -1);
}

TEST_F(Browser, FileChoiceTakesTheUpperCasePathAndSize) {
  tree_.write("small.txt", std::string(5000, 's'));
  walk({pick("SMALL.TXT")});
  console::file_choice();
  EXPECT_EQ(std::string(console::buf[console::kRowFile]), tree_.dos_path() + "SMALL.TXT");
  EXPECT_EQ(console::lung, 5000);

  operate({press(key::kEsc)});
  console::file_choice();
  EXPECT_STREQ(console::buf[console::kRowFile], "") << "a cancelled choice drops the file";
}

// The part count and the job need the work directory: a link in its place
// drops the choice with a message, and nothing is done through the link.
TEST_F(Browser, FileChoiceSaysWhyWithoutAWorkDirectory) {
  tree_.write("small.txt", std::string(5000, 's'));
  fs::create_directory("theirs");
  tree_.write("theirs/MAIL", "keep me");
  const std::string work = cp437::to_utf8(dispatch::kWorkDir);
  fs::create_symlink("theirs", work);
  walk({pick("SMALL.TXT")});
  console::file_choice();
  EXPECT_STREQ(console::buf[console::kRowFile], "");
  bool said = false;
  for (int y = 1; y <= kScreenHeight; ++y)
    said |= row_text(y).find(std::string(dispatch::kWorkDir) +
                             " is a link or a file, not a directory: no file can be sent.") != std::string::npos;
  EXPECT_TRUE(said);
  EXPECT_TRUE(fs::is_symlink(work));
  EXPECT_EQ(tree_.read("theirs/MAIL"), "keep me");
}

}  // namespace
