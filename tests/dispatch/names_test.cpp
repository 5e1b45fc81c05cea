#include "dispatch/names.h"

#include <gtest/gtest.h>

namespace dispatch {
namespace {

TEST(Names, BaseAndRotatedName) {
  EXPECT_EQ(base_name("PROGRAM.ZIP"), "PROGRAM");
  EXPECT_EQ(base_name("README"), "README");
  EXPECT_EQ(base_name("A.B"), "A");
  EXPECT_EQ(rotated_name("PROGRAM"), "ROGRAMP");
  EXPECT_EQ(rotated_name("AB"), "BA");
  EXPECT_EQ(rotated_name("A"), "A");
  EXPECT_EQ(rotated_name(""), "");
}

TEST(Names, EncoderBaseIsTheCleanedNamePart) {
  EXPECT_EQ(encoder_base("C:\\HOME\\OP\\PROGRAM.ZIP"), "program");
  EXPECT_EQ(encoder_base("\x92\x92\x92\x92\x92\x92\x92\x92.DIR\\ROGRAMP.INF"), "rogramp");
  EXPECT_EQ(encoder_base("dir/LONGNA~1.TXT"), "longna1");
}

TEST(Names, InfoFileNeverTakesTheFilesPartNames) {
  struct Case {
    const char* base;
    const char* parts_base;  // what the encoder makes of the file to send
    const char* info;
  };
  const Case cases[] = {
      {"PROGRAM", "program", "ROGRAMP"},     // the usual rotation
      {"A", "a", "A_"},                      // one character
      {"ZZZZ", "zzzz", "ZZZZ_"},             // all alike
      {"AAAAAAAA", "aaaaaaaa", "AAAAAAA_"},  // full width
      {"________", "________", "_______-"},  // full width ending in "_"
      {"A~A", "aa", "AA_"},                  // equal once cleaned
      {"+", "", "_"},                        // nothing left after cleaning
      {"MYLONG~1", "ylong1m", "YLONG1M_"},   // the host name the engine got
  };
  for (const auto& c : cases) {
    const std::string info = info_base_name(c.base, c.parts_base);
    EXPECT_EQ(info, c.info) << c.base;
    EXPECT_NE(encoder_base(info), c.parts_base) << c.base;
  }
}

}  // namespace
}  // namespace dispatch
