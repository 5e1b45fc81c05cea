// Error reports damaged on their way back to the sender. A report without a
// checksum line is still used, so its title must be sound before any line
// is sent: correction files made from a damaged one would fill the
// receiver's file with wrong lines.
#include <string>

#include "correction_fixtures.h"
#include "engine/operations.h"

namespace engine {
namespace {

using engine_test::CorrectionTest;

class DamagedReportTest : public CorrectionTest {};

TEST_F(DamagedReportTest, TitleWithoutLinesPerPartIsRefused) {
  write_original("orig.bin", engine_test::random_bytes(3000, 9));
  const std::string list = "01\r\n002 FFF\r\n02\r\n007 FFF\r\n[0]\r\n";
  // The first title came out of the fuzzer: a damaged byte where the lines
  // per part begin.
  for (const std::string title : {"QORVA error report: ORIG.BIN \xB4" "14 3000", "QORVA error report: ORIG.BIN",
                                  "QORVA error report: ORIG.BIN 000 3000", "QORVA error report: ORIG.BIN 201 3000"}) {
    SCOPED_TRACE(title);
    write_report_text("orig.err", title, list);
    strip_checksum_line("orig.err");  // as from a station that sends none
    EXPECT_EQ(encode({"orig.err", 20 * 62, 0}), 7);
    EXPECT_NE(output.find("'orig.err': invalid error report. Break."), std::string::npos) << output;
    EXPECT_FALSE(exists("orig.cor"));
    output.clear();
  }
}

}  // namespace
}  // namespace engine
