#include "dispatch/workfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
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
    std::sort(names.begin(), names.end());
    return names;
  }

  // The directory of this run, the one entry of the work directory that
  // ends in ".RUN" and is not in others.
  std::string own_run(const std::vector<std::string>& others = {}) {
    for (const std::string& name : entries(work))
      if (name.ends_with(".RUN") && std::find(others.begin(), others.end(), name) == others.end()) return name;
    return "";
  }
};

TEST_F(WorkFilesTest, CleanOutLeavesOnlySubdirectoriesAndFollowsNoLink) {
  ASSERT_TRUE(WorkDir::make());  // made when missing
  TempDir::write(work + "/OLD.INF", "x");
  fs::permissions(work + "/OLD.INF", fs::perms::owner_read);
  TempDir::write(work + "/.hidden", "y");
  TempDir::write(work + "/AF\x82" "C.INF", "raw code page 437 name");
  fs::create_directories(work + "/SUB/deeper");
  TempDir::write("outside", "kept");
  fs::permissions("outside", fs::perms::owner_read);
  fs::create_symlink(fs::absolute("outside"), work + "/link");

  ASSERT_TRUE(WorkDir::make());

  EXPECT_EQ(entries(work), (std::vector<std::string>{own_run(), "SUB"}));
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
    remove_work_dir();
    EXPECT_TRUE(fs::exists(fs::symlink_status(work))) << plant << " stays";
    if (plant == "file") {
      EXPECT_EQ(TempDir::read(work), "keep me too");
    }
    fs::remove(work);
  }
  EXPECT_EQ(entries("theirs"), std::vector<std::string>{"MAIL"});
  EXPECT_FALSE(fs::exists("missing"));
}

// Two programs in one mailbox directory: each has a directory of its own,
// locked while it runs; one that ends removes only its own, and one that
// was killed leaves a directory that the next run removes.
TEST_F(WorkFilesTest, RunsKeepToTheirOwnDirectories) {
  fs::create_directories(work + "/0000ABCD.RUN");
  TempDir::write(work + "/0000ABCD.RUN/other.p01", "another run's part");
  const int other = open((work + "/0000ABCD.RUN").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  fs::create_directories(work + "/0000DEAD.RUN");
  TempDir::write(work + "/0000DEAD.RUN/killed.p01", "a killed run's part");

  const auto dir = WorkDir::make();
  ASSERT_TRUE(dir);
  const std::string mine = own_run({"0000ABCD.RUN"});
  EXPECT_FALSE(mine.empty());
  EXPECT_EQ(entries(work), (std::vector<std::string>{"0000ABCD.RUN", mine})) << "the killed run's directory went";
  {
    const WorkDir::Inside inside(*dir);
    ASSERT_TRUE(inside.entered());
    TempDir::write("mine.p01", "this run's part");
  }
  EXPECT_EQ(TempDir::read(WorkDir::path_of("mine.p01")), "this run's part");
  ASSERT_TRUE(WorkDir::make()) << "made again: the same directory, emptied";
  EXPECT_EQ(own_run({"0000ABCD.RUN"}), mine);
  EXPECT_EQ(entries(work + "/" + mine), std::vector<std::string>{});

  remove_work_dir();
  EXPECT_EQ(entries(work), std::vector<std::string>{"0000ABCD.RUN"});
  EXPECT_EQ(TempDir::read(work + "/0000ABCD.RUN/other.p01"), "another run's part");

  close(other);  // that run is killed now
  remove_work_dir();
  EXPECT_FALSE(fs::exists(work));
}

}  // namespace
}  // namespace dispatch
