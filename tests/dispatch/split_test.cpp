#include "dispatch/split.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "console/state.h"
#include "console/uscita.h"
#include "dispatch/engine_args.h"
#include "dispatch/handover.h"
#include "dispatch/mailbox.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "platform/dos.h"
#include "platform/headless.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

constexpr char kDate[] = "Mon Jan 06 12:34:56 1992";  // the files' mtime under UTC0
constexpr int kInterior = 4;                          // screen column of the menu's interior
constexpr int kTextRow = 18, kBarRow = 20;            // screen rows of the progress display
constexpr char kScale[] =
    "0%                                  50%                               100%";

// The bytes of an encoded file back from its parts (all of them, in order).
std::string decoded(const std::string& parts) {
  std::istringstream lines(parts);
  std::string line, bytes;
  engine::header_fields header;
  bool in_part = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (engine::is_header_line(line.c_str())) {
      engine::read_header(line.c_str(), header);
      in_part = true;
    } else if (engine::is_stop_line(line.c_str())) {
      in_part = false;
    } else if (in_part && line.size() == engine::kLineChars) {
      unsigned char data[engine::kLineBytes];
      engine::decode_data_line(line.c_str(), data);
      bytes.append(reinterpret_cast<const char*>(data), sizeof data);
    }
  }
  bytes.resize(header.length);
  return bytes;
}

bool on_screen(const std::string& text) {
  for (int row = 1; row <= platform::kScreenHeight; ++row)
    if (platform::row_text(row).find(text) != std::string::npos) return true;
  return false;
}

std::string screen_text(int row, int width) {
  return platform::row_text(row).substr(kInterior - 1, width);
}

class SplitTest : public DispatchTest {
 protected:
  // A filled menu with `name` chosen at split size `size`, output to MAIL.IN.
  void choose(const std::string& name, int size) {
    std::snprintf(console::sigla, sizeof console::sigla, "QQ1ABC");
    console::bytes = size;
    set_row(console::kRowFile, name);
    set_row(console::kRowLabel, "Packet tools");
    set_row(console::kRowCategory, "UTIL");
    set_row(console::kRowComputer, "IBM");
    set_row(console::kRowDestination, "SB QSPLIT @ITA");
    console::hh = console::kFbb;
    ASSERT_EQ(platform::findfirst(name.c_str(), &console::ffblk, platform::attr::kSearchAll), 0);
  }
  static void set_row(int row, const std::string& text) {
    std::snprintf(console::buf[row], console::kRowWidth, "%s", text.c_str());
  }

  Fields fields() const {
    return {console::buf[console::kRowDestination], console::sigla, console::ffblk.ff_name,
            console::buf[console::kRowLabel],       console::buf[console::kRowCategory],
            console::buf[console::kRowComputer],    console::versione};
  }

  // The job as F2 starts it from the menu's key loop; its exit code.
  static int run() {
    menu_window();
    try {
      split();
    } catch (const platform::headless::ProgramExit& e) {
      return e.code;
    }
  }

  // The job without the program's end, whose screen goes with it.
  static void run_job() {
    menu_window();
    send_file();
  }
  // The program's end after run_job; its exit code.
  static int finish() {
    try {
      console::uscita();
    } catch (const platform::headless::ProgramExit& e) {
      return e.code;
    }
  }
  static void menu_window() {
    platform::window(4, 8, 78, 21);
    platform::textattr(0);
  }

  // The part files the encoder makes of the chosen file, made apart.
  std::vector<std::string> reference_parts() {
    const std::string name = console::buf[console::kRowFile];
    fs::create_directory("ref");
    fs::copy_file(name, "ref/" + name);
    fs::last_write_time("ref/" + name, fs::last_write_time(name));
    fs::current_path("ref");
    engine::argcc = 5;
    const std::string size = std::to_string(console::bytes);
    for (int row = 1; const char* arg : {name.c_str(), "-Y", "-SB", size.c_str()}) set_arg(row++, arg);
    const int parts = engine::pippo();
    std::vector<std::string> bytes;
    const std::string base = engine::part_base_name(engine::split_path(name).name);
    for (int k = 1; k <= parts; ++k) bytes.push_back(TempDir::read(engine::part_file_name(base, k, parts)));
    fs::current_path("..");
    fs::remove_all("ref");
    platform::reset_screen();
    return bytes;
  }

  std::string file_messages(const std::vector<std::string>& parts) const {
    std::string all;
    for (std::size_t k = 1; k <= parts.size(); ++k)
      all += file_message(fields(), static_cast<long>(k), static_cast<int>(parts.size()), parts[k - 1]);
    return all;
  }

  // What a finished job leaves: no part file, staging file or work directory.
  static void expect_clean(const std::string& parts_base) {
    for (const auto& entry : fs::directory_iterator("."))
      EXPECT_NE(entry.path().filename().string().rfind(parts_base + ".", 0), 0u) << entry.path();
    EXPECT_FALSE(fs::exists("QVX_____.OK"));
    EXPECT_FALSE(fs::exists("\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.DIR"));
  }
};

TEST_F(SplitTest, OnePartGoesToMailInWithItsInfoMessage) {
  const std::string original = make_file("PROGRAM.ZIP", 3000);
  choose("PROGRAM.ZIP", 5850);
  const auto parts = reference_parts();
  ASSERT_EQ(parts.size(), 1u);
  console::ttt = 694701296;

  EXPECT_EQ(run(), 1);

  const std::string info = TempDir::read("rogramp.qvl");
  EXPECT_EQ(decoded(info), info_file(fields(), std::nullopt, 694701296));
  EXPECT_EQ(TempDir::read("MAIL.IN"), info_message(fields(), kDate, info) + file_messages(parts));
  EXPECT_EQ(TempDir::read("QVX.LOG"),
            "Send PROGRAM.ZIP     from Call  QQ1ABC in Time Mon Jan 06 12:34:56 1992\n");
  expect_clean("program");
}

TEST_F(SplitTest, ThreePartsWithTextToTsthost) {
  make_file("PROGRAM.ZIP", 12000);  // blocks of 4960 bytes
  TempDir::write("NOTE.TXT", "Read me\r\nno final line end");
  choose("PROGRAM.ZIP", 5850);
  set_row(console::kRowInclude, "NOTE.TXT");
  console::hh = console::kTsthost;
  TempDir::write("TSTHOST.IN", "earlier mail\r\n");
  const auto parts = reference_parts();
  ASSERT_EQ(parts.size(), 3u);

  EXPECT_EQ(run(), 1);

  const std::string text = "Read me\r\nno final line end";
  const std::string info = TempDir::read("rogramp.qvl");
  EXPECT_EQ(decoded(info), info_file(fields(), text, 694701296));
  EXPECT_EQ(TempDir::read("TSTHOST.IN"), "earlier mail\r\n" + text_message(fields(), text) +
                                             info_message(fields(), kDate, info) +
                                             file_messages(parts));
  EXPECT_FALSE(fs::exists("MAIL.IN"));
  expect_clean("program");
}

TEST_F(SplitTest, ProgressShowsTheTextsAndFullBars) {
  struct Case {
    std::size_t size;
    const char* text;
    char bar;  // one part keeps the encoding's bar, more get the assembly's
  };
  for (const Case c : {Case{3000, "Assembled 1 Split of the PROGRAM.ZIP", '\xB2'},
                       Case{12000, "Assembled 3 Split of the PROGRAM.ZIP", '\xDB'}}) {
    make_file("PROGRAM.ZIP", c.size);
    choose("PROGRAM.ZIP", 5850);
    run_job();
    EXPECT_EQ(screen_text(kTextRow, 36), c.text);
    EXPECT_EQ(screen_text(kTextRow + 1, 75), std::string(kScale) + " ");
    EXPECT_EQ(screen_text(kBarRow, 75), std::string(74, c.bar) + " ");
    EXPECT_EQ(platform::cursor_shape(), platform::kCursorHidden);
  }
}

TEST_F(SplitTest, TextThatCannotBeOpenedIsLeftOut) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  set_row(console::kRowInclude, "C:\\NO\\SUCH.TXT");
  const auto parts = reference_parts();

  EXPECT_EQ(run(), 1);

  const std::string info = TempDir::read("rogramp.qvl");
  EXPECT_EQ(decoded(info), info_file(fields(), std::nullopt, 694701296));
  EXPECT_EQ(TempDir::read("MAIL.IN"), info_message(fields(), kDate, info) + file_messages(parts));
}

TEST_F(SplitTest, PrivateMessageCarriesNoInfoMessage) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  set_row(console::kRowDestination, "SP QQ0QQQ ");
  const auto parts = reference_parts();

  EXPECT_EQ(run(), 1);

  EXPECT_TRUE(fs::exists("rogramp.qvl"));  // made all the same
  EXPECT_EQ(TempDir::read("MAIL.IN"), file_messages(parts));
}

TEST_F(SplitTest, PartCountsFollowTheSplitSize) {
  struct Case {
    std::size_t size;
    int split_size;
    std::size_t parts;
  };
  for (const Case c : {Case{10000, 10000, 2}, Case{4960, 5850, 1}, Case{4961, 5850, 2}}) {
    fs::remove("MAIL.IN");
    make_file("DATA.BIN", c.size);
    choose("DATA.BIN", c.split_size);
    const auto parts = reference_parts();
    EXPECT_EQ(parts.size(), c.parts) << c.size;
    EXPECT_EQ(run(), 1);
    const std::string mail = TempDir::read("MAIL.IN");
    EXPECT_EQ(mail.substr(mail.size() - file_messages(parts).size()), file_messages(parts)) << c.size;
  }
}

TEST_F(SplitTest, NewQvxOkKeepsTheLastJobAppendKeepsBoth) {
  make_file("PROGRAM.ZIP", 500);
  choose("PROGRAM.ZIP", 5850);
  const auto parts = reference_parts();
  const auto job = [&](int hh, const char* label) {
    console::hh = hh;
    set_row(console::kRowLabel, label);
    EXPECT_EQ(run(), 1);
    return info_message(fields(), kDate, TempDir::read("rogramp.qvl")) + file_messages(parts);
  };
  job(console::kNewQvxOk, "first job");
  const std::string second = job(console::kNewQvxOk, "second job");
  EXPECT_EQ(TempDir::read("QVX.OK"), second);
  const std::string third = job(console::kAppendQvxOk, "third job");
  const std::string fourth = job(console::kAppendQvxOk, "fourth job");
  EXPECT_EQ(TempDir::read("QVX.OK"), second + third + fourth);
  expect_clean("program");
}

TEST_F(SplitTest, InfoFileAvoidsTheFilesOwnPartName) {
  const std::string original = make_file("A.B", 700);
  choose("A.B", 5850);
  const auto parts = reference_parts();

  EXPECT_EQ(run(), 1);

  const std::string info = TempDir::read("a_.qvl");
  EXPECT_NE(info.find(" A_.INF "), std::string::npos);
  EXPECT_EQ(decoded(info).substr(0, 23), "A.B                    ");
  EXPECT_EQ(TempDir::read("MAIL.IN"), info_message(fields(), kDate, info) + file_messages(parts));
  EXPECT_EQ(decoded(parts[0]), original);
}

TEST_F(SplitTest, LongTextGivesAnInfoFileOfSeveralParts) {
  make_file("PROGRAM.ZIP", 100);
  const std::string text(40000, 'x');
  TempDir::write("BIG.TXT", text);
  choose("PROGRAM.ZIP", 5850);
  set_row(console::kRowInclude, "BIG.TXT");

  EXPECT_EQ(run(), 1);

  const std::string info = TempDir::read("rogramp.p01") + TempDir::read("rogramp.p02");
  EXPECT_EQ(decoded(info), info_file(fields(), text, 694701296));
  EXPECT_NE(TempDir::read("MAIL.IN").find(info_message(fields(), kDate, info)), std::string::npos);
}

// The parts as a receiver cuts them out of the file messages, each into a
// file of its part's name in dir.
void cut_parts(const std::string& mail, const fs::path& dir) {
  fs::create_directory(dir);
  for (std::size_t at = mail.find("\r\nPart "); at != std::string::npos;
       at = mail.find("\r\nPart ", at + 1)) {
    int k = 0, parts = 0;
    std::sscanf(mail.c_str() + at, "\r\nPart %d/%d", &k, &parts);
    const std::size_t body = mail.find("\r\n\r\n", at + 2) + 4;
    const std::size_t end = mail.find("\r\n/EX\r\n\r\n", body);
    TempDir::write(dir / engine::part_file_name("program", k, parts), mail.substr(body, end - body));
  }
}

TEST_F(SplitTest, PartsCutOutOfTheMailDecodeToTheOriginal) {
  for (const std::size_t size : {3000, 12000}) {
    fs::remove_all("received");
    fs::remove("MAIL.IN");
    const std::string original = make_file("PROGRAM.ZIP", size);
    choose("PROGRAM.ZIP", 5850);
    EXPECT_EQ(run(), 1);
    cut_parts(TempDir::read("MAIL.IN"), "received");
    const std::string first = size == 3000 ? "program.qvl" : "program.p01";
    ASSERT_TRUE(fs::exists("received" / fs::path(first))) << size;
    ASSERT_EQ(std::system(("cd received && " QORVA_BIN " " + first + " >/dev/null").c_str()), 0);
    EXPECT_EQ(TempDir::read("received/program.zip"), original) << size;
    EXPECT_EQ(fs::last_write_time("received/program.zip"), fs::last_write_time("PROGRAM.ZIP"));
  }
}

// Failures: nothing half done reaches an import file, and the screen says
// what is left where.
TEST_F(SplitTest, FileThatCannotBeEncodedSendsNothing) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  fs::remove("PROGRAM.ZIP");
  TempDir::write("MAIL.IN", "earlier mail\r\n");

  run_job();
  EXPECT_TRUE(on_screen("'PROGRAM.ZIP' not found. Break."));  // the engine's own words
  EXPECT_TRUE(on_screen("PROGRAM.ZIP was not encoded: nothing sent. Break."));
  EXPECT_EQ(finish(), 1);

  EXPECT_EQ(TempDir::read("MAIL.IN"), "earlier mail\r\n");
  expect_clean("program");
}

TEST_F(SplitTest, WorkDirectoryThatCannotBeMadeSendsNothing) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  TempDir::write("\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.DIR", "a file");

  EXPECT_EQ(run(), 1);

  EXPECT_FALSE(fs::exists("MAIL.IN"));
  EXPECT_FALSE(fs::exists("rogramp.qvl"));
  EXPECT_TRUE(fs::exists("QVX.LOG"));
}

// Every output type, its import file a directory that cannot be opened (or,
// for a new QVX.OK, replaced): the job says so and the messages stay.
class ImportFileFault : public SplitTest, public ::testing::WithParamInterface<console::OutputType> {};

TEST_P(ImportFileFault, LeavesTheStagingFileAndTheImportFileAlone) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  console::hh = GetParam();
  const std::string import = import_file(console::hh);
  fs::create_directory(import);
  TempDir::write(import + "/kept", "mail");
  const auto parts = reference_parts();

  run_job();
  EXPECT_TRUE(on_screen("Can't write " + import + ": the messages stay in QVX_____.OK. Break."));
  EXPECT_EQ(finish(), 1);

  const std::string staging = TempDir::read("QVX_____.OK");
  EXPECT_EQ(staging.substr(staging.size() - file_messages(parts).size()), file_messages(parts));
  EXPECT_FALSE(fs::exists("program.qvl"));  // its bytes are in the staging file
  EXPECT_EQ(TempDir::read(import + "/kept"), "mail");
}

INSTANTIATE_TEST_SUITE_P(OutputTypes, ImportFileFault,
                         ::testing::Values(console::kTsthost, console::kFbb, console::kNewQvxOk,
                                           console::kAppendQvxOk));

// Files may grow only up to `bytes` for the life of one test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

TEST_F(SplitTest, FullDiskKeepsTheImportFileWhole) {
  make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  const std::string earlier(20000, 'm');
  TempDir::write("MAIL.IN", earlier);
  {
    FileSizeLimit limit(25000);  // the parts and the staging file fit, the append does not
    EXPECT_EQ(run(), 1);
  }
  EXPECT_EQ(TempDir::read("MAIL.IN"), earlier);
  EXPECT_GT(fs::file_size("QVX_____.OK"), 5000u);
}

TEST_F(SplitTest, FullDiskBeforeTheStagingFileKeepsThePartFiles) {
  make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  {
    FileSizeLimit limit(10000);  // each part fits, the three of them together do not
    EXPECT_EQ(run(), 1);
  }
  EXPECT_FALSE(fs::exists("MAIL.IN"));
  for (const char* part : {"program.p01", "program.p02", "program.p03"})
    EXPECT_TRUE(fs::exists(part)) << part;
  EXPECT_FALSE(fs::exists("QVX_____.OK"));
}


// Ctrl-C during the job is taken where a step has ended: the step it came
// in is finished, nothing is handed over, and uscita ends the program.
TEST_F(SplitTest, CtrlCEndsTheJobBetweenItsSteps) {
  platform::on_interrupt(console::uscita);  // as the program sets it up
  int engine_writes = 0;
  engine::Host host = engine::host();
  host.write = [&engine_writes, write = host.write](std::string_view text) {
    if (++engine_writes == 1) platform::request_interrupt();  // while the engine encodes
    write(text);
  };
  engine::set_host(host);
  for (const bool before_the_job : {true, false}) {
    SCOPED_TRACE(before_the_job);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    make_file("PROGRAM.ZIP", 12000);
    choose("PROGRAM.ZIP", 5850);
    engine_writes = 0;
    if (before_the_job) platform::request_interrupt();

    EXPECT_EQ(run(), 1);
    EXPECT_EQ(fs::exists("QVX.LOG"), !before_the_job);
    if (!before_the_job) {
      EXPECT_GT(engine_writes, 0);
    }
    EXPECT_FALSE(fs::exists("MAIL.IN"));
    EXPECT_FALSE(fs::exists("QVX_____.OK"));
    EXPECT_FALSE(fs::exists("\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.DIR"));
    EXPECT_FALSE(platform::interrupt_requested());
  }
}

}  // namespace
}  // namespace dispatch
