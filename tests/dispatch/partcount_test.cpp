#include "dispatch/partcount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/engine.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

std::set<std::string> files() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
  return names;
}

using PartCountTest = DispatchTest;

TEST_F(PartCountTest, CountsAndWritesOnlyTheFirstPart) {
  struct Case {
    std::size_t size;
    std::uint16_t split_size;
    int parts;
    std::set<std::string> written;
  };
  const Case cases[] = {
      {10000, 10000, 2, {"data.p01"}},  // blocks of 8556 bytes
      {4960, 5850, 1, {"data.qvl"}},    // blocks of 4960 bytes
      {4961, 5850, 2, {"data.p01"}},
      {189721, 1000, -1, {}},           // 256 blocks of 744 bytes
  };
  for (const auto& c : cases) {
    for (const auto& name : files()) fs::remove(name);
    make_file("DATA.BIN", c.size);
    EXPECT_EQ(PartiCHECK("DATA.BIN", c.split_size), c.parts) << c.size;
    auto written = files();
    written.erase("DATA.BIN");
    EXPECT_EQ(written, c.written) << c.size;
    EXPECT_EQ(engine::statoSCELTA, 0);
  }
}

TEST_F(PartCountTest, NoCountForAMissingFileOrAnotherOperation) {
  EXPECT_EQ(PartiCHECK("MISSING.ZIP", 5850), 0);
  make_file("DATA.BIN", 100);
  ASSERT_EQ(PartiCHECK("DATA.BIN", 5850), 1);
  EXPECT_EQ(PartiCHECK("DATA.QVL", 5850), 0);  // the dry run's part, decoded
}

}  // namespace
}  // namespace dispatch
