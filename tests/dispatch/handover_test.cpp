#include "dispatch/handover.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dispatch/workfiles.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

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
    for (const char* name : {"TSTHOST.IN", "TSTHWIN.IN", "MAIL.IN", "QVX.OK"})
      std::filesystem::remove(name);
    if (c.before) TempDir::write(c.file, c.before);
    TempDir::write(kStagingFile, "new");
    EXPECT_EQ(import_file(c.hh), c.file);
    ASSERT_TRUE(hand_over(c.hh)) << c.hh;
    EXPECT_EQ(TempDir::read(c.file), c.after) << c.hh;
    EXPECT_EQ(std::filesystem::exists(kStagingFile), c.hh != 5) << c.hh;
  }
}

TEST_F(HandOverTest, ExistingImportFileIsFoundWhateverItsCase) {
  TempDir::write("mail.in", "old|");
  TempDir::write(kStagingFile, "new");
  ASSERT_TRUE(hand_over(2));
  EXPECT_EQ(TempDir::read("mail.in"), "old|new");
  EXPECT_FALSE(std::filesystem::exists("MAIL.IN"));
}

}  // namespace
}  // namespace dispatch
