// Code page 437 glyphs, UTF-8, CR LF text, printf into a string and words.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/cp437_glyphs.h"
#include "common/crlf.h"
#include "common/string_format.h"
#include "common/utf8.h"
#include "common/words.h"

namespace {

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  const struct {
    unsigned char byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '},     {0x01, U'\u263A'}, {0x1F, U'\u25BC'}, {'A', U'A'},
               {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x92, U'\u00C6'}, {0xB0, U'\u2591'},
               {0xDB, U'\u2588'}, {0xFC, U'\u207F'}, {0xFF, U'\u00A0'}};
  // The cast prints the byte as a number when a check fails, where an unsigned char would come out
  // as a raw character.
  for (const auto& c : cases) EXPECT_EQ(common::cp437::glyph(c.byte), c.glyph) << int(c.byte);
  // NUL shows as a blank; every other byte has a glyph no other byte has.
  std::set<char32_t> glyphs;
  for (int c = 1; c < 256; ++c) glyphs.insert(common::cp437::glyph(static_cast<unsigned char>(c)));
  // The set drops repeats, so two bytes sharing a glyph would leave it below 255.
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, GlyphsOfPrintableBytesLeadBack) {
  for (int c = 0x20; c < 256; ++c) {
    if (c == 0x7F) continue;  // the house of 0x7F names no typed character
    // An empty optional never equals c, so a glyph without a way back fails here too.
    EXPECT_EQ(common::cp437::from_unicode(common::cp437::glyph(static_cast<unsigned char>(c))), c) << c;
  }
  EXPECT_EQ(common::cp437::from_unicode(U'\u263A'), std::nullopt);  // 0x01's glyph
  EXPECT_EQ(common::cp437::from_unicode(U'\u20AC'), std::nullopt);  // not in the code page
}

TEST(Utf8, EncodesAndDecodesEveryLength) {
  // One character for each encoded length, from one byte for U+0041 to four for U+1F600.
  for (const char32_t c : {U'A', U'\u00C7', U'\u2591', U'\U0001F600'}) {
    std::string bytes;
    common::utf8::append(bytes, c);
    EXPECT_EQ(bytes.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
    std::size_t pos = 0;
    EXPECT_EQ(common::utf8::next(bytes, pos), c);
    EXPECT_EQ(pos, bytes.size());
  }
  // In turn: a continuation byte alone, a lead byte with nothing after it, a three-byte sequence
  // cut to two, a lead byte followed by a plain letter, and a byte UTF-8 never uses.
  for (const std::string bad : {"\x80", "\xC3", "\xE2\x96", "\xC3\x41", "\xFF"}) {
    std::size_t pos = 0;
    EXPECT_EQ(common::utf8::next(bad, pos), std::nullopt) << bad;
  }
}

TEST(Crlf, EveryLineFeedGetsItsCarriageReturn) {
  std::string out;
  const auto put = [&out](char c) { out += c; };
  common::put_crlf("one\ntwo\n\nthree", put);
  // The single-character form expands a line feed as well, which gives the CR LF between "three"
  // and "x".
  common::put_crlf('\n', put);
  common::put_crlf('x', put);
  EXPECT_EQ(out, "one\r\ntwo\r\n\r\nthree\r\nx");
}

TEST(Format, WritesTheWholeText) {
  EXPECT_EQ(common::format("%s %03X|%-4d|", "CRC", 0x2A, 7), "CRC 02A|7   |");
  const std::string longer(1000, 'y');  // beyond the first try's buffer
  EXPECT_EQ(common::format("<%s>", longer.c_str()), "<" + longer + ">");
  // The NUL counts as text: the result has length 1, so it can't be measured by searching for a
  // terminator.
  EXPECT_EQ(common::format("%c", 0), std::string(1, '\0'));
}

TEST(Words, BlanksAndTabsPartThem) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(common::words("SB QSPLIT @ITA", 3), (Words{"SB", "QSPLIT", "@ITA"}));
  EXPECT_EQ(common::words("  SP\tQQ0QQQ  ", 3), (Words{"SP", "QQ0QQQ"}));
  // The count is a cap: the fourth word is dropped, not joined to the third.
  EXPECT_EQ(common::words("a b c d", 3), (Words{"a", "b", "c"}));
  EXPECT_EQ(common::words(" \t ", 3), Words{});
  EXPECT_EQ(common::first_word("  C:\\FILE.TXT 12k"), "C:\\FILE.TXT");
  EXPECT_EQ(common::first_word(""), "");
}

}  // namespace
