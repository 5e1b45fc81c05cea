/*
 * Checks how the work directory is made, emptied and removed, using real files in each test's own
 * directory. A second make serves as the clean-out, and remove_work_files as the end of the
 * program. Links and read-only files are planted first, so a deletion that strays or stops early
 * shows in what remains.
 */
#include "dispatch/workfiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cp437.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

class WorkFilesTest : public DispatchTest {
 protected:
  const std::string work = platform::cp437::to_utf8(kWorkDir);

  std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
  }
};

TEST_F(WorkFilesTest, CleanOutLeavesOnlySubdirectoriesAndFollowsNoLink) {
  ASSERT_TRUE(WorkDir::make());  // made when missing
  TempDir::write(work + "/OLD.INF", "x");
  fs::permissions(work + "/OLD.INF", fs::perms::owner_read);
  TempDir::write(work + "/.hidden", "y");
  // The literal is split because C is a hex digit and would be read as part of the escape before
  // it.
  TempDir::write(work + "/AF\x82" "C.INF", "raw code page 437 name");
  fs::create_directories(work + "/SUB/deeper");
  TempDir::write("outside", "kept");
  fs::permissions("outside", fs::perms::owner_read);
  // Absolute, because a relative target would be looked up from inside the work directory.
  fs::create_symlink(fs::absolute("outside"), work + "/link");

  ASSERT_TRUE(WorkDir::make());

  EXPECT_EQ(entries(work), std::vector<std::string>{"SUB"});
  EXPECT_EQ(TempDir::read("outside"), "kept");
  EXPECT_EQ(fs::status("outside").permissions(), fs::perms::owner_read);
}

// A link or a file under the work directory's name is never used: nothing
// is deleted through it, neither by the job nor at the program's end.
TEST_F(WorkFilesTest, NameThatIsNoRealDirectoryIsRefused) {
  fs::create_directory("theirs");
  TempDir::write("theirs/MAIL", "keep me");
  for (const std::string plant : {"link to a directory", "dangling link", "file"}) {
    if (plant == "file") TempDir::write(work, "keep me too");
    else fs::create_symlink(plant == "dangling link" ? "missing" : "theirs", work);
    std::string why;
    EXPECT_FALSE(WorkDir::make(&why)) << plant;
    EXPECT_EQ(why, std::string(kWorkDir) + " is a link or a file, not a directory") << plant;
    remove_work_files();
    // Looks at the link itself; following the dangling one would report that nothing exists.
    EXPECT_TRUE(fs::exists(fs::symlink_status(work))) << plant << " stays";
    if (plant == "file") {
      EXPECT_EQ(TempDir::read(work), "keep me too");
    }
    // Removes the link, not its target, and frees the name for the next round.
    fs::remove(work);
  }
  EXPECT_EQ(entries("theirs"), std::vector<std::string>{"MAIL"});
  EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(WorkFilesTest, StagingFileStaysOnlyWhenItWasNotHandedOver) {
  for (const bool keep : {false, true}) {
    ASSERT_TRUE(WorkDir::make());
    TempDir::write(kStagingFile, "messages");
    // Must come before the removal, which acts on it: false deletes the staging file too, true
    // leaves it.
    keep_staging_file(keep);
    remove_work_files();
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(fs::exists(kStagingFile), keep);
  }
}

}  // namespace
}  // namespace dispatch
