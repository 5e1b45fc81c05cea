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
  EXPECT_EQ(encoder_base("AF\x82" "C.INF"), "afc");  // the rotated CAF\x82.ZIP
}

TEST(Names, FallbackInfoNameIsNeverThePartsOwn) {
  struct Case {
    const char* parts_base;  // what the encoder makes of the file to send
    const char* info;
  };
  const Case cases[] = {
      {"a", "A_"},                // one character
      {"zzzz", "ZZZZ_"},          // all alike
      {"aaaaaaaa", "AAAAAAA_"},   // full width
      {"________", "_______-"},   // full width ending in "_"
      {"", "_"},                  // nothing left after cleaning
  };
  for (const auto& c : cases) {
    const std::string info = fallback_info_base(c.parts_base);
    EXPECT_EQ(info, c.info) << c.parts_base;
    EXPECT_NE(encoder_base(info), c.parts_base) << c.parts_base;
  }
}

}  // namespace
}  // namespace dispatch
