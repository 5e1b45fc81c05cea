/*
 * Feeds scripted keys to the keyboard calls and checks what they return, echo and record. A new
 * headless session starts for each test; keys(), type() and pause() then queue the input that
 * bioskey, getch, gets and cscanf_word consume. The clock follows the script too, so waits can be
 * checked exactly.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace {

using namespace platform;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { headless::start(); }
};

TEST_F(KeyboardTest, CharactersGetThePcKeyValues) {
  // The high byte is the scan code and the low byte the character: 'a' and 'A' share 0x1E and
  // differ in 0x61 and 0x41.
  const struct {
    char c;
    int value;
  } cases[] = {{'1', key::kOneMain}, {'a', 0x1E61},       {'A', 0x1E41}, {'Q', 0x1051}, {'@', 0x0340},
               {'\r', key::kEnter},  {'\x1b', key::kEsc}, {' ', 0x3920}, {'/', 0x352F}, {'\x03', 0x2E03}};
  for (const auto& c : cases) EXPECT_EQ(key::for_char(static_cast<unsigned char>(c.c)), c.value) << c.c;
}

TEST_F(KeyboardTest, BioskeyPollsThenReads) {
  headless::keys({key::kF2});
  EXPECT_NE(bioskey(1), 0);
  EXPECT_NE(bioskey(1), 0) << "polling does not remove the key";
  EXPECT_EQ(bioskey(0), key::kF2);
}

TEST_F(KeyboardTest, APauseKeepsPollsEmptyWhileTheClockRuns) {
  const long start = time();
  headless::pause(3);
  headless::keys({key::kEsc});
  int empty_polls = 0;
  while (!bioskey(1)) ++empty_polls;
  // Each empty poll moves the clock on by one second, so a pause of 3 gives three of them.
  EXPECT_EQ(empty_polls, 3);
  EXPECT_EQ(time() - start, 3);
  platform::sleep(5);
  EXPECT_EQ(time() - start, 8);
}

TEST_F(KeyboardTest, GetchGivesAnExtendedKeyInTwoReads) {
  headless::keys({key::kUp, 0x1E61});
  // An extended key has a zero low byte: the first read returns that zero, the second the scan
  // code.
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 0x48);
  EXPECT_EQ(getch(), 'a');
}

TEST_F(KeyboardTest, GetsEchoesEditsAndLeavesTheLineEndOut) {
  window(1, 1, 80, 25);
  headless::type("abx\bc d\r");
  EXPECT_EQ(gets(), "abc d");
  EXPECT_EQ(row_text(1).substr(0, 6), "abc d ");
  EXPECT_EQ(wherey(), 2) << "Enter echoes as a new line";
  EXPECT_EQ(wherex(), 1);
}

TEST_F(KeyboardTest, GetsStopsAtItsWidth) {
  headless::type(std::string(85, 'x') + "\r");
  EXPECT_EQ(gets(), std::string(kLineMax, 'x'));
  // Of the 85 characters 79 are kept, and each of the other 6 beeps.
  EXPECT_EQ(headless::beeps(), 6);
  headless::type("\r");
  EXPECT_EQ(gets(), "");
}

TEST_F(KeyboardTest, WordReadSkipsBlanksAndStopsAtTheNextOne) {
  headless::type("  \r 1234 99\r");
  EXPECT_EQ(cscanf_word(), "1234");
  EXPECT_EQ(cscanf_word(), "99");
}

TEST_F(KeyboardTest, AnExhaustedScriptEndsAWaitingRead) {
  EXPECT_THROW(bioskey(0), headless::ScriptExhausted);
  EXPECT_THROW(gets(), headless::ScriptExhausted);
}

TEST_F(KeyboardTest, TonesAreRecordedWithTheirLength) {
  sound(1000);
  platform::sleep(1);
  nosound();
  ASSERT_EQ(headless::tones().size(), 1u);
  EXPECT_EQ(headless::tones()[0].hz, 1000u);
  EXPECT_EQ(headless::tones()[0].seconds, 1);
  EXPECT_THROW(platform::exit(7), headless::ProgramExit);
}

}  // namespace
