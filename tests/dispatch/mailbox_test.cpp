/*
 * Pins the exact bytes of what a job sends and logs: the info file, the text, info and file
 * messages, and the log record. The tests pass every value in and compare the returned strings.
 * Info and file messages wrap an already encoded payload in a frame that the split tests search
 * for to cut the payload out again, so a changed frame affects them too.
 */
#include "dispatch/mailbox.h"

#include <gtest/gtest.h>

#include <string>

namespace dispatch {
namespace {

// In order: destination, sender's callsign, file name, label, category, computer, program version.
const Fields kProgram{"SB QSPLIT @ITA", "QQ1ABC", "PROGRAM.ZIP", "Packet tools",
                      "UTIL", "IBM", "1.11"};

TEST(InfoFile, HeaderTwentyBlanksThenGoFile) {
  EXPECT_EQ(info_file(kProgram, std::nullopt, 694701296),
            "PROGRAM.ZIP                    ZOQ 1.11 by Tarvio QQ0QQQ\r\n"
            "Packet tools\r\nUTIL\r\nIBM\r\n"
            "GO FILE\r\nN QQ1ABC\r\nT 694701296\r\n-----------\r\n");

  // The gap is a fixed twenty blanks, not padding to a column: 3 + 20 + 5 characters make the 28.
  Fields ab = kProgram;
  ab.file_name = "A.B";
  EXPECT_EQ(info_file(ab, std::nullopt, 1).substr(0, 28),
            "A.B                    ZOQ 1");
}

TEST(InfoFile, GoInfoBlockKeepsTextBytesAsTheyAre) {
  // The text block stands before GO FILE, and a line end follows the unfinished text so that the
  // rule starts on its own line.
  EXPECT_EQ(info_file(kProgram, std::string_view("line 1\r\nno end"), -5),
            "PROGRAM.ZIP                    ZOQ 1.11 by Tarvio QQ0QQQ\r\n"
            "Packet tools\r\nUTIL\r\nIBM\r\n"
            "GO INFO\r\nline 1\r\nno end\r\n-----------\r\n"
            "GO FILE\r\nN QQ1ABC\r\nT -5\r\n-----------\r\n");
}

TEST(Messages, TextMessage) {
  const std::string banner =
      "\xDB ZOQ 1.11 by QQ0QQQ Send File, Info, Label, Text \xDB\r\n";
  // After the banner's line end the rule opens with a lone \r, where the info message has \r\n.
  const std::string head = "SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP Text\r\n\r\n" +
                           banner +
                           "\r-- Text Info PROGRAM.ZIP "
                           "--------------------------------------------------\r\n";
  const std::string tail =
      "\r\n-- End comunication "
      "-------------------------------------------------------\r\n"
      "\r\n/EX\r\n\r\n";
  // A text without a final line end runs straight into the closing rule;
  // one with it leaves an empty line.
  EXPECT_EQ(text_message(kProgram, "hello"), head + "hello" + tail);
  EXPECT_EQ(text_message(kProgram, "hello\r\n"), head + "hello\r\n" + tail);
}

TEST(Messages, InfoMessage) {
  // The date comes in as finished text. The payload ends its own last line, so the \r\n before /EX
  // shows as an empty line.
  EXPECT_EQ(info_message(kProgram, "Mon Jan 06 12:34:56 1992", "<encoded>\r\n"),
            "SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP Info\r\n\r\n"
            "\xDB ZOQ 1.11 by QQ0QQQ Send File, Info, Label, Text \xDB\r\n"
            "\r\n-- Info File of the PROGRAM.ZIP "
            "----------------------------------------------"
            "\r\n\r\nCallsign : QQ1ABC\r\nDate/Time: Mon Jan 06 12:34:56 1992\r\n"
            "Title    : PROGRAM.ZIP\r\nLabel    : Packet tools\r\n"
            "Type     : UTIL\r\nComputer : IBM\r\n\r\n"
            "<encoded>\r\n\r\n/EX\r\n\r\n");
}

// k counts from 1 and stands unpadded in both the title and the Part line, from which the split
// tests read it back.
TEST(Messages, FileMessagesNumberTheirParts) {
  struct Case {
    long k;
    int parts;
    const char* expected;
  };
  const Case cases[] = {
      {1, 1,
       "SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP 1/1 UTIL-IBM <+QVX\r\n"
       "\xDB ZOQ 1.11 by QQ0QQQ Send File, Info, Label, Text \xDB\r\n"
       "Part 1/1 of the PROGRAM.ZIP\r\n\r\n<part>\r\n\r\n/EX\r\n\r\n"},
      {2, 3,
       "SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP 2/3 UTIL-IBM <+QVX\r\n"
       "\xDB ZOQ 1.11 by QQ0QQQ Send File, Info, Label, Text \xDB\r\n"
       "Part 2/3 of the PROGRAM.ZIP\r\n\r\n<part>\r\n\r\n/EX\r\n\r\n"},
      {11, 12,
       "SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP 11/12 UTIL-IBM <+QVX\r\n"
       "\xDB ZOQ 1.11 by QQ0QQQ Send File, Info, Label, Text \xDB\r\n"
       "Part 11/12 of the PROGRAM.ZIP\r\n\r\n<part>\r\n\r\n/EX\r\n\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_message(kProgram, c.k, c.parts, "<part>\r\n"), c.expected)
        << c.k << "/" << c.parts;
}

TEST(Messages, FieldsGoInAsTheMenuHoldsThem) {
  Fields odd = kProgram;
  odd.destination = "SP QQ0QQQ ";  // the prompt's form without a route
  odd.label = "a < b\r\n/EX";
  const std::string message = info_message(odd, "d", "");
  // The destination's trailing blank is not trimmed and meets the one before "<", giving two.
  EXPECT_EQ(message.substr(0, 25), "SP QQ0QQQ  < QQ1ABC\r\nZOQ ");
  EXPECT_NE(message.find("Label    : a < b\r\n/EX\r\nType"), std::string::npos);
}

TEST(LogRecord, ColumnsAndSingleLineFeed) {
  // The name is filled on the right to 15 columns and the callsign on the left to 7, so QQ1AB gets
  // two blanks besides the separating one.
  EXPECT_EQ(log_record("PROGRAM.ZIP", "QQ1AB", "Mon Jan 06 12:34:56 1992"),
            "Send PROGRAM.ZIP     from Call   QQ1AB in Time Mon Jan 06 12:34:56 1992\n");
  // Longer values widen the record instead of being cut.
  EXPECT_EQ(log_record("LONGERNAME12.ZIP", "QQ1ABCDE", "t"),
            "Send LONGERNAME12.ZIP from Call QQ1ABCDE in Time t\n");
}

}  // namespace
}  // namespace dispatch
