/*
 * Checks that PartiCHECK counts a file's parts without leaving anything on the disk, and that the
 * menu shows the count. The tests create a file under its host name, ask for it by its DOS name
 * and compare the directory listing afterwards. find_chosen_file shows the name under which the
 * engine gets the file. A count of 0 means that there is nothing to encode, and the menu then
 * empties the file row.
 */
#include "dispatch/partcount.h"

#include "dispatch/chosen_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/console/support.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using console::buf;

class PartCountTest : public ConsoleTest {
 protected:
  // Names everything in the current directory, so that a stray output file or a changed name
  // shows; a set makes the listing order irrelevant.
  static std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) out.insert(e.path().filename().string());
    return out;
  }
};

// The counts themselves are tested with the dispatch job (tests/dispatch).
TEST_F(PartCountTest, RunsTheEngineAsADryRunOnTheDosName) {
  TempDir::write("data.bin", std::string(10000, 'x'));
  // The upper-case name finds data.bin, and 10000 bytes at a split size of 10000 already need two
  // parts.
  EXPECT_EQ(dispatch::PartiCHECK("DATA.BIN", 10000), 2);
  EXPECT_EQ(files(), (std::set<std::string>{"data.bin"}));
  EXPECT_EQ(dispatch::find_chosen_file("DATA.BIN")->engine_name, "DATA.BIN");
}

TEST_F(PartCountTest, AFileNamedLikeAnOptionIsEncodedAsAFile) {
  TempDir::write("-r", std::string(100, 'x'));
  EXPECT_EQ(dispatch::PartiCHECK("-R", 10000), 1);
  // The leading ./ keeps the engine from reading the name as an option.
  EXPECT_EQ(dispatch::find_chosen_file("-R")->engine_name, "./-R");
  EXPECT_EQ(files(), (std::set<std::string>{"-r"}));
}

// The engine gets the DOS name, so the length of the host path is no limit.
TEST_F(PartCountTest, ShortDosPathOfALongHostPath) {
  const std::string long_dir(60, 'd'), long_name(60, 'n');
  fs::create_directory(long_dir);
  TempDir::write(long_dir + "/" + long_name + ".bin", std::string(10000, 'x'));
  ASSERT_GE(fs::absolute(long_dir + "/" + long_name + ".bin").string().size(), 80u);
  ffblk entry;
  // The pattern matches names without an extension, and the loop passes over the dot entries; what
  // remains is the DOS name of the directory made above.
  ASSERT_EQ(findfirst("*.", &entry, attr::kDirectory), 0);
  while (entry.ff_name[0] == '.') ASSERT_EQ(findnext(&entry), 0);
  const std::string dos_dir = entry.ff_name;
  ASSERT_EQ(findfirst((dos_dir + "\\*.*").c_str(), &entry, 0), 0);
  const std::string dos_path = dir.dos_path() + dos_dir + "\\" + entry.ff_name;
  ASSERT_LT(dos_path.size(), 40u) << dos_path;

  EXPECT_EQ(dispatch::PartiCHECK(dos_path.c_str(), 10000), 2);
  EXPECT_EQ(dispatch::find_chosen_file(dos_path)->engine_name, entry.ff_name);
  EXPECT_EQ(files(), std::set<std::string>{long_dir});
}

TEST_F(PartCountTest, GivesNoCountForWhatIsNotEncoded) {
  EXPECT_EQ(dispatch::PartiCHECK("MISSING.BIN", 10000), 0);
  // A path on another drive gives 0, just as a file that does not exist.
  EXPECT_EQ(dispatch::PartiCHECK("D:\\OTHER.BIN", 10000), 0);
  EXPECT_EQ(files(), std::set<std::string>{});
}

TEST_F(PartCountTest, MenuShowsSizeAndCountOrDropsTheFile) {
  TempDir::write("data.bin", std::string(10000, 'x'));
  std::snprintf(buf[console::kRowFile], console::kRowWidth, "DATA.BIN");
  console::lung = 10000;
  headless::probe([] { EXPECT_EQ(menu_line(4), "  Files Select : DATA.BIN 9k 2 Parts"); });
  headless::keys({key::kDown, key::kDown, key::kDown});
  headless::probe([] { EXPECT_EQ(status_line(), "Nome del File Selezionato  : DATA.BIN"); });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);

  fresh_program();
  // The name is set without a file behind it, so the menu must clear the buffer itself, not just
  // the display.
  std::snprintf(buf[console::kRowFile], console::kRowWidth, "GONE.BIN");
  headless::probe([] {
    EXPECT_EQ(menu_line(4), "  Files Select :");
    EXPECT_STREQ(buf[console::kRowFile], "");
  });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
}

}  // namespace
