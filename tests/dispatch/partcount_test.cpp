#include "dispatch/partcount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "dispatch/engine_args.h"
#include "engine/engine.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

// Every file of the directory with its bytes.
std::map<std::string, std::string> files() {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator("."))
    found[entry.path().filename()] = fs::is_regular_file(entry) ? TempDir::read(entry.path()) : "";
  return found;
}

using PartCountTest = DispatchTest;

TEST_F(PartCountTest, CountsAndLeavesNothingBehind) {
  struct Case {
    std::size_t size;
    std::uint16_t split_size;
    int parts;
  };
  const Case cases[] = {
      {10000, 10000, 2},   // blocks of 8556 bytes
      {4960, 5850, 1},     // blocks of 4960 bytes
      {4961, 5850, 2},
      {189721, 1000, -1},  // 256 blocks of 744 bytes
  };
  for (const auto& c : cases) {
    fs::remove("DATA.BIN");
    make_file("DATA.BIN", c.size);
    const auto before = files();
    EXPECT_EQ(PartiCHECK("DATA.BIN", c.split_size), c.parts) << c.size;
    EXPECT_EQ(files(), before) << c.size;
  }
}

// The dry run itself: part 1 alone, without progress bar or questions, in
// parts of at most the split size.
TEST_F(PartCountTest, TheDryRunWritesPartOneSilently) {
  make_file("DATA.BIN", 20000);
  TempDir::write("data.p01", "an earlier dry run's");
  std::string said;
  engine::Host listening;
  listening.write = [&](std::string_view text) { said += text; };
  engine::set_host(listening);
  EXPECT_EQ(count_parts("DATA.BIN", 5850), 5);  // 80 lines: 4960 bytes a part
  EXPECT_EQ(said, "");
  EXPECT_EQ(TempDir::read("data.p01").substr(0, 18), " go_qv. 001 of 005");
  EXPECT_LE(fs::file_size("data.p01"), 5850u);
  EXPECT_GT(fs::file_size("data.p01"), 5850u - 71);
  EXPECT_FALSE(fs::exists("data.p02"));
}

TEST_F(PartCountTest, ReceivedFilesNamedLikeTheDryRunsPartStayAsTheyAre) {
  make_file("DATA.BIN", 10000);
  TempDir::write("data.p01", "a received file");
  TempDir::write("data.qvl", "another one");
  const auto before = files();
  EXPECT_EQ(PartiCHECK("DATA.BIN", 10000), 2);
  EXPECT_EQ(PartiCHECK("DATA.BIN", 32000), 1);
  EXPECT_EQ(files(), before);
}

// A received part file DATA.QVL whose header names VICTIM.BIN: decoding it
// would replace the operator's VICTIM.BIN. Names of the engine's other
// operations are never handed to it.
TEST_F(PartCountTest, NamesOfOtherOperationsAreNeitherCountedNorTouched) {
  fs::create_directory("sender");
  fs::current_path("sender");
  make_file("VICTIM.BIN", 3000);
  ASSERT_EQ(engine::run(engine::EncodeRequest{.file = "VICTIM.BIN"}).code, 1);
  fs::current_path("..");
  const std::string part = TempDir::read("sender/victim.qvl");
  fs::remove_all("sender");
  TempDir::write("VICTIM.BIN", "the operator's own file");
  for (const char* name : {"DATA.QVL", "DATA.P01", "DATA.QVLX"}) TempDir::write(name, part);
  for (const char* name : {"DATA.ERR", "DATA.COR", "DATA.C1F", "DATA.QMF"})
    TempDir::write(name, "QORVA error report: VICTIM.BIN 8A 2\r\n");
  const auto before = files();

  for (const char* name :
       {"DATA.QVL", "DATA.P01", "DATA.QVLX", "DATA.ERR", "DATA.COR", "DATA.C1F", "DATA.QMF", "MISSING"}) {
    EXPECT_EQ(PartiCHECK(name, 5850), 0) << name;
    EXPECT_EQ(files(), before) << name;
  }
  TempDir::write("DATA.P02", part);  // only .p01 names a set of parts
  EXPECT_EQ(PartiCHECK("DATA.P02", 5850), 1);
}

}  // namespace
}  // namespace dispatch
