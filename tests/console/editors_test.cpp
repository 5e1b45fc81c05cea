// The label and split-size editors, driven by keys on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "console/editors.h"
#include "console/menu_state.h"
#include "console/zoq.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/console/ui_support.h"
#include "tests/platform/temp_dir.h"

namespace {

using namespace platform;
using ui_test::text_at;

// Starts each test from reset program state, a fresh headless screen and the callsign QQ0QQQ,
// which the expected labels and QVX.DAT lines contain.
class Editors : public ::testing::Test {
 protected:
  void SetUp() override {
    console::reset_program();
    headless::start();
    std::strcpy(console::sigla, "QQ0QQQ");
  }

  // Types the line with Enter and hands back the label row. The row is not cleared first, so a
  // second call in one test starts from the label the first one made.
  std::string label_for(const std::string& line) {
    headless::type(line + "\r");
    EXPECT_EQ(console::Label(), 0);
    return console::buf[console::kRowLabel];
  }

  TempDir dir_;  // the editors read and write QVX.DAT in the current directory
};

// Fills a short label up to 30 columns. The text must not be longer: the unsigned subtraction
// would wrap to a huge count and std::string would throw.
std::string padded(const std::string& text) { return text + std::string(30 - text.size(), ' '); }

TEST_F(Editors, LabelForms) {
  const std::string t30(30, 'a'), t31(31, 'b'), t45 = "x" + std::string(44, 'y');
  const struct {
    std::string line, label;
  } cases[] = {
      {"ciao mondo", padded("Ciao mondo") + " Up QQ0QQQ"},
      {"short 9ch", padded("Short 9ch") + " Up QQ0QQQ"},
      {t30, "A" + t30.substr(1) + " Up QQ0QQQ"},
      {t31, "B" + t31.substr(1)},
      {t45, "X" + t45.substr(1, 39)},
      {"one two three four five six seven eight nine",
       "One two three four five six seven eight"},
      {"   lead   double  blanks ", padded("Lead double blanks") + " Up QQ0QQQ"},
      {"9 lives", padded("9 lives") + " Up QQ0QQQ"},
  };
  // Up to 30 characters the label is padded and gets the callsign suffix, 30 + 10 = 40 in all;
  // from 31 on there is no suffix and the text is cut at 40. The nine words come to 44 characters:
  // the cut falls just after the blank behind "eight", and that blank goes too, which leaves 39.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(label_for(c.line), c.label);
  }
}

TEST_F(Editors, LabelLayoutShowsRulerAndOldLabel) {
  std::strcpy(console::buf[console::kRowLabel], "Old text");
  headless::type("x");
  // No Enter is typed, so the editor runs out of keys and the exception leaves its box on the
  // screen to be read.
  EXPECT_THROW(console::Label(), headless::ScriptExhausted);
  // The interior starts at screen column 11: the marks stand in its columns 12 and 53.
  EXPECT_EQ(text_at(10, 9, 15), "\xC9 Insert Label ");
  EXPECT_EQ(text_at(11, 10, 53),
            "           \xB3" "1            Max 40 Car.              40\xB3");
  EXPECT_EQ(text_at(11, 11, 20), "OLD Label:  Old text");
  EXPECT_EQ(text_at(11, 12, 53), "NEW Label: \xB3x" + std::string(39, ' ') + "\xB3");
}

TEST_F(Editors, EmptyLabelLineIsRefusedUntilTextComes) {
  std::strcpy(console::buf[console::kRowLabel], "Previous");
  EXPECT_EQ(label_for("\r" "new"), padded("New") + " Up QQ0QQQ");
  EXPECT_EQ(headless::beeps(), 2);
  ASSERT_EQ(headless::tones().size(), 1u);
  EXPECT_EQ(headless::tones()[0].hz, 1000u);
  EXPECT_EQ(headless::tones()[0].seconds, 1);
}

// Four blanks are not an empty line: they pass without a beep, and only the first word of the old
// label is kept.
TEST_F(Editors, BlankLineRebuildsFromThePreviousFirstWord) {
  label_for("earlier words here");
  EXPECT_EQ(label_for("    "), padded("Earlier") + " Up QQ0QQQ");
  EXPECT_EQ(headless::beeps(), 0);
}

// 1000 and 32000 are the inclusive limits. A refused number costs two beeps and one tone, then the
// editor asks again; text without digits keeps the value in force.
TEST_F(Editors, SplitSizeRange) {
  const struct {
    const char* typed;
    std::int32_t in_force, result;
    int beeps;
  } cases[] = {
      {"1000", 5850, 1000, 0},
      {"32000", 5850, 32000, 0},
      {"5850", 10000, 5850, 0},
      {"999\r2000", 5850, 2000, 2},
      {"32001\r2000", 5850, 2000, 2},
      {"320001234\r2000", 5850, 2000, 2},  // read as 32000123
      {"ABC", 7000, 7000, 0},
      {"  12345", 7000, 12345, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    headless::start();
    // A file saved by the case before would replace the value set on the next line, since the
    // editor reads its settings again.
    std::filesystem::remove("QVX.DAT");
    console::bytes = c.in_force;
    headless::type(std::string(c.typed) + "\r");
    EXPECT_EQ(console::Bytes(), 0);
    EXPECT_EQ(console::bytes, c.result);
    EXPECT_EQ(headless::beeps(), c.beeps);
    EXPECT_EQ(headless::tones().size(), c.beeps ? 1u : 0u);
    EXPECT_EQ(TempDir::read("QVX.DAT"), "QQ0QQQ " + std::to_string(c.result) + "\r\n");
  }
}

TEST_F(Editors, SplitSizeEditorRereadsTheSettingsAndShowsTheOldValue) {
  TempDir::write("QVX.DAT", "IK0ABC 4000\r\n");
  console::bytes = 9000;
  headless::type("x");
  EXPECT_THROW(console::Bytes(), headless::ScriptExhausted);
  EXPECT_STREQ(console::sigla, "IK0ABC");
  EXPECT_EQ(text_at(11, 10, 23), " 5850 = Standard AUTOQX");
  EXPECT_EQ(text_at(11, 12, 15), "OLD Bytes: 4000");
  EXPECT_EQ(text_at(11, 13, 12), "NEW Bytes: x");
}

TEST_F(Editors, UnwritableSettingsEndTheProgram) {
  // A directory under this name cannot be opened for writing.
  std::filesystem::create_directory("QVX.DAT");
  console::bytes = 5850;
  const long start = headless::now();
  headless::type("2000\r");
  try {
    console::Bytes();
    ADD_FAILURE() << "Bytes returned";
  } catch (const headless::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  // The new value is already in memory when the write fails.
  EXPECT_EQ(console::bytes, 2000);
  EXPECT_EQ(headless::now() - start, 2) << "the message stays 2 seconds";
}

}  // namespace
