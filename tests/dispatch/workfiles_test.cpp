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
};

TEST_F(WorkFilesTest, CleanOutLeavesOnlySubdirectories) {
  EXPECT_TRUE(clean_work_dir());  // made when missing
  TempDir::write(work + "/OLD.INF", "x");
  fs::permissions(work + "/OLD.INF", fs::perms::owner_read);
  TempDir::write(work + "/.hidden", "y");
  fs::create_directories(work + "/SUB/deeper");
  EXPECT_TRUE(clean_work_dir());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(work)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"SUB"});
}

TEST_F(WorkFilesTest, StagingFileStaysOnlyWhenItWasNotHandedOver) {
  for (const bool keep : {false, true}) {
    ASSERT_TRUE(clean_work_dir());
    TempDir::write(kStagingFile, "messages");
    keep_staging_file(keep);
    remove_work_files();
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(fs::exists(kStagingFile), keep);
  }
}

}  // namespace
}  // namespace dispatch
