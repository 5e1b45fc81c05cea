// F2: what the menu hands the dispatch job, and the program's end after it.
#include "console/menu_job.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/menu_state.h"
#include "dispatch/file_date.h"
#include "dispatch/mailbox.h"
#include "dispatch/output_types.h"
#include "platform/dos.h"
#include "tests/console/support.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using console::buf;

class JobTest : public ConsoleTest {};

// A probe checks the Job built from the menu once start-up is done; F2 then runs the job itself,
// and the mail, log and clock show what it did. Destination, computer and version are not set
// here, so their checks read values the program supplies.
TEST_F(JobTest, F2HandsTheMenusValuesToTheJobAndEndsTheProgram) {
  TempDir::write("QVX.DAT", "QQ1ABC 5850\r\n");
  // Finding this program at start-up selects kTsthwin, which is why the mail is looked for in
  // TSTHWIN.IN.
  TempDir::write("TSTHWIN.EXE", "MZ");
  TempDir::write("PROGRAM.ZIP", std::string(6000, 'x'));  // two parts at 5850
  TempDir::write("NOTE.TXT", "see you");
  const std::string file = dir.dos_path() + "PROGRAM.ZIP";
  std::snprintf(buf[console::kRowFile], console::kRowWidth, "%s", file.c_str());
  std::snprintf(buf[console::kRowLabel], console::kRowWidth, "Packet tools");
  std::snprintf(buf[console::kRowCategory], console::kRowWidth, "UTIL");
  std::snprintf(buf[console::kRowInclude], console::kRowWidth, "NOTE.TXT");

  ffblk entry;
  headless::probe([&] {
    // The file choice leaves the chosen file's directory entry behind.
    ASSERT_EQ(findfirst(file.c_str(), &console::ffblk, attr::kSearchAll), 0);
    // Kept to compare the job's date and time below. A failed ASSERT above leaves only the lambda,
    // so the run itself would go on.
    entry = console::ffblk;
    const dispatch::Job job = console::job_from_menu();
    EXPECT_EQ(job.fields.destination, "SB QSPLIT @ITA");
    EXPECT_EQ(job.fields.callsign, "QQ1ABC");
    EXPECT_EQ(job.fields.file_name, "PROGRAM.ZIP");
    EXPECT_EQ(job.fields.label, "Packet tools");
    EXPECT_EQ(job.fields.category, "UTIL");
    EXPECT_EQ(job.fields.computer, "IBM");
    EXPECT_EQ(job.fields.version, "1.11");
    EXPECT_EQ(job.file, file);
    EXPECT_EQ(job.include, "NOTE.TXT");
    EXPECT_EQ(job.output, dispatch::kTsthwin);
    EXPECT_EQ(job.split_size, 5850);
    EXPECT_EQ(job.file_date, entry.ff_fdate);
    EXPECT_EQ(job.file_time, entry.ff_ftime);
    EXPECT_EQ(job.start_time, kStart);
  });
  headless::keys({key::kF2});
  EXPECT_EQ(run_zoq(), 1);

  const std::string mail = TempDir::read("TSTHWIN.IN");
  // Position 0 means that nothing may come before the send command.
  EXPECT_EQ(mail.find("SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP Text\r\n"), 0u);
  // 6000 bytes at 5850 make two parts, so the last header reads 2/2; UTIL-IBM joins the category
  // and the computer.
  EXPECT_NE(mail.find("\r\nZOQ PROGRAM.ZIP 2/2 UTIL-IBM <+QVX\r\n"), std::string::npos);
  EXPECT_EQ(TempDir::read("QVX.LOG"),
            dispatch::log_record("PROGRAM.ZIP", "QQ1ABC", dispatch::date_text(kStart)));
  EXPECT_EQ(headless::now(), kStart + 3) << "the job's 1-second pause and the 2 seconds after it";
  EXPECT_FALSE(fs::exists("QVX_____.OK"));
}

}  // namespace
