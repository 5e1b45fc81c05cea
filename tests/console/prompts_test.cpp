/*
 * Types answers into the callsign and destination prompts and checks the stored value, the
 * settings file and the beeps. enter_row walks to the menu row and opens its prompt, the typed
 * text follows, and an Esc ends the program where it does not end by itself. A valid callsign is
 * saved to QVX.DAT together with the split size, so what one run saves is read by the next unless
 * the file is removed.
 */
#include "console/prompts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cp437.h"
#include "tests/console/support.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using console::buf;

class PromptsTest : public ConsoleTest {};

TEST_F(PromptsTest, CallsignNeedsThreeToSixCharactersWithADigitSecondOrThird) {
  const struct {
    const char* typed;
    bool valid;
  } cases[] = {
      {"A1B", true},   {"AB1CDE", true}, {"qq0abc", true}, {"AB1CDEF", false}, {"A1", false},
      {"1ABC", false}, {"ABC1", false},  {"", false},      {"ABCDEF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fresh_program();
    // An earlier case has saved its callsign here, and the size 10000 expected below is the one
    // used without a file.
    fs::remove("QVX.DAT");
    enter_row(3);
    headless::type(std::string(c.typed) + "\r");
    if (!c.valid) {
      headless::probe([] { EXPECT_EQ(headless::beeps(), 2); });
      headless::type("QQ0QQQ\r");  // the prompt asks again until an answer is valid
    }
    headless::probe([] { EXPECT_EQ(console::select, 3); });
    headless::keys({key::kEsc});
    EXPECT_EQ(run_zoq(), 1);
    EXPECT_TRUE(headless::script_done());
    const std::string expected = c.valid ? cp437::upper(c.typed) : "QQ0QQQ";
    EXPECT_EQ(console::sigla, expected);
    EXPECT_EQ(TempDir::read("QVX.DAT"), expected + " 10000\r\n");
    EXPECT_EQ(headless::beeps(), c.valid ? 0 : 2);
  }
}

TEST_F(PromptsTest, CallsignPromptRereadsTheSettingsAndShowsTheOldValue) {
  TempDir::write("QVX.DAT", "QQ0AB 5850\r\n");
  enter_row(3);
  headless::probe([] {
    TempDir::write("QVX.DAT", "QQ0CD 20000\r\n");  // changed behind the program's back
  });
  // The empty answer is refused, so the prompt is drawn again, now with the QQ0CD that the probe
  // wrote after the prompt was opened.
  headless::type("\r");
  headless::probe([] { EXPECT_EQ(row_text(12).substr(10, 21), " OLD Callsign: QQ0CD "); });
  headless::type("qq1xy\r");
  headless::probe(
      [] { EXPECT_EQ(menu_line(3), "\xDB Callsign     : QQ1XY" + std::string(51, ' ') + "\xDB"); });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_EQ(TempDir::read("QVX.DAT"), "QQ1XY 20000\r\n");
}

TEST_F(PromptsTest, SettingsAreNeverWrittenThroughALink) {
  TempDir::write("elsewhere", "QQ0AB 5850\r\n");
  for (const bool hard : {false, true}) {
    fs::remove("QVX.DAT");
    if (hard) fs::create_hard_link("elsewhere", "QVX.DAT");
    else fs::create_symlink("elsewhere", "QVX.DAT");
    console::reset();
    headless::start(kStart);
    enter_row(3);
    headless::type("QQ1XY\r");
    headless::keys({key::kEsc});
    EXPECT_EQ(run_zoq(), 1);
    EXPECT_EQ(TempDir::read("elsewhere"), "QQ0AB 5850\r\n") << hard;
    // symlink_status does not follow a link, so a symbolic link left in place fails here. A hard
    // link looks like a regular file, so for it the unchanged text of elsewhere is the proof.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("QVX.DAT"))) << hard;
    EXPECT_EQ(TempDir::read("QVX.DAT"), "QQ1XY 5850\r\n") << hard;
  }
}

TEST_F(PromptsTest, UnwritableSettingsEndTheProgram) {
  // A directory of that name makes the write fail. No Esc is queued: the program ends by itself
  // after two seconds.
  fs::create_directory("QVX.DAT");
  enter_row(3);
  headless::type("QQ0AB\r");
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_EQ(headless::now(), kStart + 2);
  EXPECT_TRUE(headless::script_done());
}

TEST_F(PromptsTest, DestinationAnswersAreRewrittenOrRefused) {
  const std::string too_long = "SB " + std::string(76, 'A');  // 81 characters once rewritten
  // In these cases a name that does not start with Q gets one in front, words after the third are
  // dropped, and a missing third word leaves a blank at the end. SP sets the category even when
  // the answer is refused, as with SP alone.
  const struct {
    std::string typed;
    const char* destination;  // nullptr: refused, left as it was
    const char* category;
  } cases[] = {
      {"SB ALL @ITA", "SB QALL @ITA", ""},
      {"SB QALL @ITA", "SB QALL @ITA", ""},
      {"sp sysop", "SP QSYSOP ", "_PRIVAT_"},
      {"SB SYSOP", "SB QSYSOP ", ""},
      {"SP QQ0QQQ @QQ0QQQ", "SP QQ0QQQ @QQ0QQQ", "_PRIVAT_"},
      {"SP SYSOPX", "SP QSYSOPX ", "_PRIVAT_"},
      {"  SB   ALL   @ITA  EXTRA", "SB QALL @ITA", ""},
      {"SP", nullptr, "_PRIVAT_"},
      {"ST ALL", nullptr, ""},
      {"SB", nullptr, ""},
      {"", nullptr, ""},
      {too_long, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fresh_program();
    enter_row(9);
    headless::type(c.typed + "\r");
    // A refused destination is not asked for again, unlike a refused callsign, so one Esc is
    // enough.
    headless::keys({key::kEsc});
    EXPECT_EQ(run_zoq(), 1);
    EXPECT_STREQ(buf[console::kRowDestination], c.destination ? c.destination : "SB QSPLIT @ITA");
    EXPECT_STREQ(buf[console::kRowCategory], c.category);
    EXPECT_EQ(headless::beeps(), c.destination ? 0 : 2);
  }
}

TEST(FileChoiceTest, AFileNeedsTwiceItsSizeAnd20000BytesFree) {
  EXPECT_TRUE(console::room_for(1'000'000, 2'020'000));
  EXPECT_FALSE(console::room_for(1'000'000, 2'019'999));
  EXPECT_TRUE(console::room_for(0, 20'000));
  // Twice 3,000,000,000 is more than 5,000,000,000, so the answer is no. In 32 bits the doubled
  // size would wrap to 1,705,032,704 and seem to fit.
  EXPECT_FALSE(console::room_for(3'000'000'000L, 5'000'000'000LL)) << "no 32-bit overflow";
}

TEST_F(PromptsTest, DestinationPromptKeepsItsExampleInSight) {
  enter_row(9);
  headless::probe([] {
    EXPECT_EQ(row_text(10).substr(10, 25), "example  SB QSPLIT @ITA ,");
    EXPECT_EQ(row_text(12).substr(10, 33), " OLD Destination: SB QSPLIT @ITA ");
    EXPECT_EQ(row_text(13).substr(10, 18), " NEW Destination: ");
  });
  headless::type("SB ALL\r");
  headless::probe([] { EXPECT_EQ(menu_line(9).substr(0, 25), "\xDB Destination  : SB QALL "); });
  headless::keys({key::kEsc});
  EXPECT_EQ(run_zoq(), 1);
  EXPECT_TRUE(headless::script_done());
}

}  // namespace
