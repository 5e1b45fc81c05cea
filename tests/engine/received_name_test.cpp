/*
 * Runs received names through received_file_name and received_base_name and compares both results
 * with a table of expected names.
 */
#include "engine/received_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ReceivedNameTest, ReducesToAPlainNameInTheCurrentDirectory) {
  // Only the last dot separates an extension, so "A.B.C" gives "ab.c". Stem and extension are cut
  // to eight and three characters, and a name with no stem left gives two empty strings.
  const struct {
    const char* received;
    const char* file;
    const char* base;
  } cases[] = {
      {"TEST.ZIP", "test.zip", "test"},
      {"readme", "readme", "readme"},
      {"../../ETC/PASSWD", "passwd", "passwd"},
      {"C:\\DOS\\X.EXE", "x.exe", "x"},
      {"/abs/path.txt", "path.txt", "path"},
      {"A.B.C", "ab.c", "ab"},
      {"LONGFILENAME.TEXT", "longfile.tex", "longfile"},
      {"MY FILE?.TXT", "myfile.txt", "myfile"},
      {"..", "", ""},
      {"dir/", "", ""},
      {".hidden", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::received_file_name(c.received), c.file) << c.received;
    EXPECT_EQ(engine::received_base_name(c.received), c.base) << c.received;
  }
}

}  // namespace
