/*
 * Tests the two halves of template handling: top_bottom, which writes a text to a stream with its
 * % escapes filled in, and read_tb, which splits a template file into top and bottom sections.
 * Expansion goes through a real file so that the line ends are checked as written bytes.
 */
#include "engine/topbottom.h"

#include <string>

#include "support.h"

namespace engine {
namespace {

using engine_test::EngineTest;

class TopBottomTest : public EngineTest {
 protected:
  std::string expand(const char* text, const char* hdrname = "NAME.EXT", int part = 2, int parts = 11) {
    std::FILE* out = std::fopen("out", "wb");
    // The stream is closed before read_file so that buffered bytes have reached the file. Mode
    // "wb" empties it, so one test can call expand repeatedly.
    EXPECT_EQ(top_bottom(out, text, hdrname, part, parts), 0);
    std::fclose(out);
    return read_file("out");
  }
};

TEST_F(TopBottomTest, Escapes) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"Part %p of %q: %n", "Part 2 of 11: name.p02"},
      {"%N %O %P %Q %n %o %p %q %% %z", "NAME.P02 NAME.EXT 02 0B name.p02 name.ext 2 11 % %z"},
      {"%p%q", "2%q"},  // the character after an escape is taken as it is
      {"%%%p", "%%p"},
      {"ends in %", "ends in "},
      {"two\nlines\n", "two\r\nlines\r\n"},
      {"%p\n", "2\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.text), c.written) << c.text;
  // Part numbers in file extensions and in %O and %P are hexadecimal, so 255 fits two digits as
  // FF. A name without an extension gains none from %O or %o.
  EXPECT_EQ(expand("%N %O %o", "NAME", 255, 255), "NAME.PFF NAME name");
}

TEST_F(TopBottomTest, ReadsBothSections) {
  const struct {
    const char* file;
    const char* top;
    const char* bottom;
  } cases[] = {
      {"@@TOP\r\ntop\r\n@@BOTTOM\r\nbottom\r\n", "top\n", "bottom\n"},
      {"@@top\nt @ t\n@@Bottom\nb\n", "t @ t\n", "b\n"},
      {"junk\n@@BOTTOM\nb\n", "", "b\n"},               // no top section
      {"@@TOP\nt\n@@BOTTOM\nb\n@other\n", "t\n", ""},   // "@other" taken as the marker
      {"@@TOP\nt\n@@BOTTOM\nb1\n@@BOTTOM\nb2\n", "t\n", "b2\n"},
      {"@@TOP\nt\n", "t\n", ""},
      {"@@TOP\nabc", "ab\n", ""},  // the last character read becomes the line end
      {"@@TOP\n@@BOTTOM\n", "@@BOTTOM\n", ""},  // a section's first character never ends it
      {"", "", ""},
  };
  for (const auto& c : cases) {
    write_file("tb", c.file);
    // Both buffers start with old text, so a section that is absent from the file must be actively
    // emptied to pass.
    char top[kTextSize + 1] = "stale", bottom[kTextSize + 1] = "stale";
    EXPECT_EQ(read_tb("tb", top, bottom), 0);
    EXPECT_STREQ(top, c.top) << c.file;
    EXPECT_STREQ(bottom, c.bottom) << c.file;
  }
  EXPECT_EQ(output, "");
}

TEST_F(TopBottomTest, LongSectionIsCut) {
  write_file("tb", "@@TOP\n" + std::string(150, 'x') + "\n" + std::string(149, 'y') + "\n@@BOTTOM\nb\n");
  char top[kTextSize + 1], bottom[kTextSize + 1];
  read_tb("tb", top, bottom);
  // 255 characters are kept: 151 for the first line with its end, 103 of the second, and a line
  // end closing the cut text. The bottom section is still found after the cut.
  EXPECT_EQ(std::string(top), std::string(150, 'x') + "\n" + std::string(103, 'y') + "\n");
  EXPECT_STREQ(bottom, "b\n");
}

// A file that cannot be opened gives 2, one message, and two empty sections in place of the old
// text.
TEST_F(TopBottomTest, MissingTemplate) {
  char top[kTextSize + 1] = "stale", bottom[kTextSize + 1] = "stale";
  EXPECT_EQ(read_tb("absent", top, bottom), 2);
  EXPECT_STREQ(top, "");
  EXPECT_STREQ(bottom, "");
  EXPECT_EQ(output, "\a\n'absent': Can't open. Break.\n");
}

}  // namespace
}  // namespace engine
