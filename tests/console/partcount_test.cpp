#include "dispatch/partcount.h"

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
  static std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(".")) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(PartCountTest, CountsPartsAndWritesOnlyTheFirst) {
  const struct {
    long size;
    std::uint16_t split;
    int parts;
    const char* written;  // beside the input; nullptr: nothing
  } cases[] = {
      {10000, 10000, 2, "data.p01"},
      {4960, 5850, 1, "data.qvl"},
      {4961, 5850, 2, "data.p01"},
      {189721, 1000, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    TempDir::write("data.bin", std::string(c.size, 'x'));
    EXPECT_EQ(dispatch::PartiCHECK("DATA.BIN", c.split), c.parts);
    EXPECT_EQ(engine::statoSCELTA, 0);
    std::set<std::string> expected{"data.bin"};
    if (c.written) expected.insert(c.written);
    EXPECT_EQ(files(), expected);
  }
  EXPECT_STREQ(engine::argvv[1], "data.bin");
  EXPECT_STREQ(engine::argvv[2], "-Y");
  EXPECT_STREQ(engine::argvv[3], "-SB");
  EXPECT_STREQ(engine::argvv[4], "1000");
  EXPECT_STREQ(engine::argvv[5], "-r");
  EXPECT_STREQ(engine::argvv[6], "1");
  EXPECT_EQ(engine::argcc, 8);
}

TEST_F(PartCountTest, GivesNoCountForWhatIsNotEncoded) {
  EXPECT_EQ(dispatch::PartiCHECK("MISSING.BIN", 10000), 0);
  EXPECT_EQ(dispatch::PartiCHECK("D:\\OTHER.BIN", 10000), 0);
  fs::create_directory("sub");
  TempDir::write("sub/" + std::string(90, 'n') + ".bin", "x");
  EXPECT_EQ(dispatch::PartiCHECK(("SUB\\" + std::string(90, 'N') + ".BIN").c_str(), 10000), 0)
      << "a name longer than an argument row";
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

  console::reset();
  headless::start(kStart);
  std::snprintf(buf[console::kRowFile], console::kRowWidth, "GONE.BIN");
  headless::probe([] {
    EXPECT_EQ(menu_line(4), "  Files Select :");
    EXPECT_STREQ(buf[console::kRowFile], "");
  });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
}

}  // namespace
