/*
 * Hands a staging file to the import file of an output type and checks what is left of both. Type
 * 5 puts the new messages in place of the old QVX.OK and uses the staging file up, while the other
 * types append and leave it where it is. Each table row clears the names used before, sets up its
 * own files and then calls hand_over, so rows do not depend on one another.
 */
#include "dispatch/handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "dispatch/workfiles.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

using HandOverTest = DispatchTest;

TEST_F(HandOverTest, EachOutputTypeFeedsItsImportFile) {
  struct Case {
    int hh;
    const char* file;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {0, "TSTHOST.IN", "old|", "old|new"}, {1, "TSTHWIN.IN", "old|", "old|new"},
      {2, "MAIL.IN", "old|", "old|new"},    {3, "MAIL.IN", "old|", "old|new"},
      {4, "MAIL.IN", "old|", "old|new"},    {5, "QVX.OK", "old|", "new"},
      {6, "QVX.OK", "old|", "old|new"},     {6, "QVX.OK", nullptr, "new"},
  };
  for (const auto& c : cases) {
    for (const char* name : {"TSTHOST.IN", "TSTHWIN.IN", "MAIL.IN", "QVX.OK"}) fs::remove(name);
    if (c.before) TempDir::write(c.file, c.before);
    // Written anew for each row, since a type 5 hand-over uses it up.
    TempDir::write(kStagingFile, "new");
    EXPECT_EQ(import_file(c.hh), c.file);
    ASSERT_EQ(hand_over(c.hh, kStagingFile), Appended::done) << c.hh;
    EXPECT_EQ(TempDir::read(c.file), c.after) << c.hh;
    EXPECT_EQ(fs::exists(kStagingFile), c.hh != 5) << c.hh;
  }
}

// Type 2 asks for MAIL.IN, yet the lower-case file has to grow; on a case-sensitive file system a
// second file could otherwise appear beside it.
TEST_F(HandOverTest, ExistingImportFileIsFoundWhateverItsCase) {
  TempDir::write("mail.in", "old|");
  TempDir::write(kStagingFile, "new");
  ASSERT_EQ(hand_over(2, kStagingFile), Appended::done);
  EXPECT_EQ(TempDir::read("mail.in"), "old|new");
  EXPECT_FALSE(fs::exists("MAIL.IN"));
}

// A planted name never lets the messages reach another file: an append is
// refused, a new QVX.OK takes the name of a link and leaves its target.
TEST_F(HandOverTest, LinksAndSpecialFilesUnderTheImportName) {
  struct Case {
    const char* plant;  // what stands under the import file's name
    int hh;
    Appended result;
    const char* target_after;  // of the link, or nullptr
    const char* name_after;    // QVX.OK's or MAIL.IN's content, or nullptr for none
  };
  const Case cases[] = {
      {"symlink", 2, Appended::symbolic_link, "theirs", nullptr},
      {"dangling", 2, Appended::symbolic_link, nullptr, nullptr},
      {"hardlink", 2, Appended::other_links, "theirs", "theirs"},
      {"fifo", 2, Appended::not_regular_file, nullptr, nullptr},
      {"symlink", 6, Appended::symbolic_link, "theirs", nullptr},
      {"hardlink", 6, Appended::other_links, "theirs", "theirs"},
      {"symlink", 5, Appended::done, "theirs", "new"},
      {"hardlink", 5, Appended::done, "theirs", "new"},
      {"fifo", 5, Appended::not_regular_file, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const std::string name = import_file(c.hh);
    // Removing a link deletes the link and not its target, and the dangling row needs the target
    // gone as well.
    for (const char* stale : {"MAIL.IN", "QVX.OK", "target"}) fs::remove(stale);
    const std::string plant = c.plant;
    if (plant != "dangling" && plant != "fifo") TempDir::write("target", "theirs");
    if (plant == "symlink" || plant == "dangling") fs::create_symlink("target", name);
    if (plant == "hardlink") fs::create_hard_link("target", name);
    // Opening a FIFO for writing waits for a reader, so code that opened it plainly would hang
    // here instead of failing.
    if (plant == "fifo") {
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    }
    TempDir::write(kStagingFile, "new");

    EXPECT_EQ(hand_over(c.hh, kStagingFile), c.result) << plant << " " << c.hh;

    const std::string what = plant + " under " + name;
    if (c.target_after) {
      EXPECT_EQ(TempDir::read("target"), c.target_after) << what;
    } else {
      EXPECT_FALSE(fs::exists("target")) << what << ": nothing created through the link";
    }
    if (c.name_after) {
      // symlink_status does not follow links, so the name itself must be a regular file: for type
      // 5 the planted symlink has been replaced.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << what;
      EXPECT_EQ(TempDir::read(name), c.name_after) << what;
    }
    // Only a finished type 5 hand-over removes it: the symlink row with 5 ends without a staging
    // file, the fifo row with 5 keeps it.
    EXPECT_EQ(fs::exists(kStagingFile), c.result != Appended::done || c.hh != 5) << what;
  }
}

}  // namespace
}  // namespace dispatch
