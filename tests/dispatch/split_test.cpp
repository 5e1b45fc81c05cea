#include "dispatch/split.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "console/uscita.h"
#include "dispatch/engine_args.h"
#include "dispatch/handover.h"
#include "dispatch/mailbox.h"
#include "dispatch/output_types.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "platform/cp437.h"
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

// The encoded info file as the info message at the start of `mail` carries
// it (all its parts), found by the message's own frame.
std::string encoded_info(const std::string& mail, const Fields& f) {
  const std::string empty = info_message(f, kDate, "");
  const std::string head = empty.substr(0, empty.size() - std::string("\r\n/EX\r\n\r\n").size());
  const std::size_t at = mail.find(head);
  if (at == std::string::npos) return "";
  const std::size_t start = at + head.size();
  return mail.substr(start, mail.find("\r\n/EX\r\n\r\n", start) - start);
}

std::set<std::string> directory() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename());
  return names;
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
  // The job of a filled menu with `name` chosen at split size `size`,
  // output to MAIL.IN.
  void choose(const std::string& name, int size) {
    platform::ffblk entry;
    ASSERT_EQ(platform::findfirst(name.c_str(), &entry, platform::attr::kSearchAll), 0);
    job = Job{{"SB QSPLIT @ITA", "QQ1ABC", entry.ff_name, "Packet tools", "UTIL", "IBM", "1.11"},
              name,
              "",
              kFbb,
              static_cast<std::uint16_t>(size),
              entry.ff_fdate,
              entry.ff_ftime,
              0,
              ""};
  }

  const Fields& fields() const { return job.fields; }

  // The job as F2 starts it from the menu's key loop, then the program's
  // end as the console brings it; the exit code.
  int run() const {
    return exit_code([this] {
      run_job();
      console::uscita();
    });
  }

  // The job without the program's end, whose screen goes with it.
  Sent run_job() const {
    menu_window();
    return split(job);
  }
  // The program's end after run_job; its exit code.
  static int finish() { return exit_code(console::uscita); }

  static int exit_code(const std::function<void()>& program) {
    try {
      program();
    } catch (const platform::headless::ProgramExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
  static void menu_window() {
    platform::window(4, 8, 78, 21);
    platform::textattr(0);
  }

  // The part files the encoder makes of the chosen file under its DOS
  // name, made apart.
  std::vector<std::string> reference_parts() {
    const std::string& chosen = job.file;
    const std::string name = engine_name(chosen);
    const std::string host = *platform::host_path(chosen);
    fs::create_directory("ref");
    fs::copy_file(host, "ref/" + name);
    fs::last_write_time("ref/" + name, fs::last_write_time(host));
    fs::current_path("ref");
    const int parts = engine::run(engine::EncodeRequest{.file = name,
                                                        .blocksize = engine::blocksize_of_file_bytes(job.split_size),
                                                        .writing = {.noquery = true}})
                          .code;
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

  // The info message MAIL.IN (or another import file) begins with, checked
  // against the info file it carries; the encoded info file.
  std::string checked_info(const std::string& mail, const std::optional<std::string>& text) {
    const std::string info = encoded_info(mail, fields());
    EXPECT_EQ(decoded(info), info_file(fields(), text, 694701296));
    return info;
  }

  Job job;
};

TEST_F(SplitTest, OnePartGoesToMailInWithItsInfoMessage) {
  make_file("PROGRAM.ZIP", 3000);
  choose("PROGRAM.ZIP", 5850);
  const auto parts = reference_parts();
  ASSERT_EQ(parts.size(), 1u);
  job.start_time = 694701296;

  EXPECT_EQ(run(), 1);

  const std::string mail = TempDir::read("MAIL.IN");
  const std::string info = checked_info(mail, std::nullopt);
  EXPECT_EQ(mail, info_message(fields(), kDate, info) + file_messages(parts));
  EXPECT_EQ(TempDir::read("QVX.LOG"),
            "Send PROGRAM.ZIP     from Call  QQ1ABC in Time Mon Jan 06 12:34:56 1992\n");
  // The encoded info file stays; no part file, staging file or work directory.
  EXPECT_EQ(TempDir::read("rogramp.qvl"), info);
  EXPECT_EQ(directory(), (std::set<std::string>{"PROGRAM.ZIP", "MAIL.IN", "QVX.LOG", "rogramp.qvl"}));
}

TEST_F(SplitTest, ThreePartsWithTextToTsthost) {
  make_file("PROGRAM.ZIP", 12000);  // blocks of 4960 bytes
  const std::string text = "Read me\r\nno final line end";
  TempDir::write("NOTE.TXT", text);
  choose("PROGRAM.ZIP", 5850);
  job.include = "NOTE.TXT";
  job.output = kTsthost;
  TempDir::write("TSTHOST.IN", "earlier mail\r\n");
  const auto parts = reference_parts();
  ASSERT_EQ(parts.size(), 3u);

  EXPECT_EQ(run(), 1);

  const std::string mail = TempDir::read("TSTHOST.IN");
  EXPECT_EQ(mail, "earlier mail\r\n" + text_message(fields(), text) +
                      info_message(fields(), kDate, checked_info(mail, text)) + file_messages(parts));
  EXPECT_EQ(directory(),
            (std::set<std::string>{"PROGRAM.ZIP", "NOTE.TXT", "TSTHOST.IN", "QVX.LOG", "rogramp.qvl"}));
}

// A Linux mailbox's import file, a host path outside the directory: the
// messages go there and nowhere else; a link there is not written through.
TEST_F(SplitTest, ALinuxMailboxGetsTheMessagesInItsImportFile) {
  make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  const auto parts = reference_parts();
  fs::create_directory("box");
  job.fbb_import = fs::absolute("box/mail.in").string();

  EXPECT_EQ(run(), 1);
  const std::string mail = TempDir::read("box/mail.in");
  EXPECT_EQ(mail, info_message(fields(), kDate, checked_info(mail, std::nullopt)) + file_messages(parts));
  EXPECT_EQ(directory(), (std::set<std::string>{"PROGRAM.ZIP", "box", "QVX.LOG", "rogramp.qvl"}));

  fs::rename("box/mail.in", "box/elsewhere");
  fs::create_symlink("elsewhere", "box/mail.in");
  fs::remove("QVX.LOG");
  choose("PROGRAM.ZIP", 5850);
  job.fbb_import = "box/mail.in";
  EXPECT_EQ(run_job(), Sent::left_in_staging);
  EXPECT_TRUE(on_screen("box/mail.in is a symbolic link: the messages stay in QVX_____.OK. Break."));
  EXPECT_EQ(finish(), 1);
  EXPECT_EQ(TempDir::read("box/elsewhere"), mail);
  EXPECT_FALSE(fs::exists("QVX.LOG"));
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
    EXPECT_EQ(run_job(), Sent::yes);
    EXPECT_EQ(screen_text(kTextRow, 36), c.text);
    EXPECT_EQ(screen_text(kTextRow + 1, 75), std::string(kScale) + " ");
    EXPECT_EQ(screen_text(kBarRow, 75), std::string(74, c.bar) + " ");
    EXPECT_EQ(platform::cursor_shape(), platform::kCursorHidden);
  }
}

TEST_F(SplitTest, TextThatCannotBeOpenedIsLeftOut) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  job.include = "C:\\NO\\SUCH.TXT";
  const auto parts = reference_parts();

  EXPECT_EQ(run(), 1);

  const std::string mail = TempDir::read("MAIL.IN");
  EXPECT_EQ(mail, info_message(fields(), kDate, checked_info(mail, std::nullopt)) + file_messages(parts));
}

TEST_F(SplitTest, PrivateMessageCarriesNoInfoMessage) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  job.fields.destination = "SP QQ0QQQ ";
  const auto parts = reference_parts();

  EXPECT_EQ(run(), 1);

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
  // One job's messages, as they end QVX.OK.
  const auto send = [&](int hh, const char* label) {
    job.output = hh;
    job.fields.label = label;
    const std::size_t before = fs::exists("QVX.OK") && hh == kAppendQvxOk ? fs::file_size("QVX.OK") : 0;
    EXPECT_EQ(run(), 1);
    const std::string messages = TempDir::read("QVX.OK").substr(before);
    EXPECT_EQ(messages, info_message(fields(), kDate, checked_info(messages, std::nullopt)) +
                            file_messages(parts))
        << label;
    return messages;
  };
  const std::string first = send(kNewQvxOk, "first job");
  const std::string first_info = encoded_info(first, fields());
  const std::string second = send(kNewQvxOk, "second job");
  EXPECT_EQ(TempDir::read("QVX.OK"), second);
  const std::string third = send(kAppendQvxOk, "third job");
  const std::string fourth = send(kAppendQvxOk, "fourth job");
  EXPECT_EQ(TempDir::read("QVX.OK"), second + third + fourth);
  // The first job's encoded info file is never replaced by a later one's.
  EXPECT_EQ(TempDir::read("rogramp.qvl"), first_info);
  EXPECT_EQ(directory(), (std::set<std::string>{"PROGRAM.ZIP", "QVX.OK", "QVX.LOG", "rogramp.qvl"}));
}

// The info file of A.B takes the fallback name A_.INF only when its part
// files would be the file's own: both a single part (a.qvl) or both several
// (a.p01 ...); and the info file of A.INF could not be A.INF.
TEST_F(SplitTest, InfoFileAvoidsTheFilesOwnNames) {
  struct Case {
    const char* file;
    std::size_t size;    // one part up to 4960 bytes
    std::size_t text;    // the info file has several parts above about 31100 bytes
    const char* header;  // of the encoded info file
  };
  for (const Case c : {Case{"A.B", 700, 0, " A_.INF "}, Case{"A.B", 6000, 0, " A.INF "},
                       Case{"A.B", 700, 40000, " A.INF "}, Case{"A.B", 6000, 40000, " A_.INF "},
                       Case{"A.INF", 6000, 0, " A_.INF "}}) {
    for (const auto& name : directory()) fs::remove_all(name);
    const std::string original = make_file(c.file, c.size);
    std::optional<std::string> text;
    if (c.text) {
      text = std::string(c.text, 'x');
      TempDir::write("BIG.TXT", *text);
    }
    choose(c.file, 5850);
    job.include = c.text ? "BIG.TXT" : "";
    const auto parts = reference_parts();
    const std::string what = std::string(c.file) + " " + std::to_string(c.size) + " " + std::to_string(c.text);

    EXPECT_EQ(run(), 1) << what;

    const std::string mail = TempDir::read("MAIL.IN");
    const std::string messages = mail.substr(text ? text_message(fields(), *text).size() : 0);
    const std::string info = checked_info(messages, text);
    EXPECT_NE(info.find(c.header), std::string::npos) << what;
    EXPECT_EQ(messages, info_message(fields(), kDate, info) + file_messages(parts)) << what;
    std::string sent;
    for (const auto& part : parts) sent += part;
    EXPECT_EQ(decoded(sent), original) << what;
  }
}

TEST_F(SplitTest, LongTextGivesAnInfoFileOfSeveralParts) {
  make_file("PROGRAM.ZIP", 100);
  const std::string text(40000, 'x');
  TempDir::write("BIG.TXT", text);
  choose("PROGRAM.ZIP", 5850);
  job.include = "BIG.TXT";

  EXPECT_EQ(run(), 1);

  const std::string mail = TempDir::read("MAIL.IN");
  const std::string info = encoded_info(mail, fields());
  EXPECT_NE(info.find(" go_qv. 002 of 002 ROGRAMP.INF "), std::string::npos);
  EXPECT_EQ(decoded(info), info_file(fields(), text, 694701296));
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

// A bulletin with two recovery messages after its three file messages: a
// station that lost two of the file messages still decodes it.
TEST_F(SplitTest, RecoveryMessagesFollowTheFileMessages) {
  const std::string original = make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  job.recovery = 2;
  job.start_time = 694701296;
  EXPECT_EQ(run(), 1);
  const std::string mail = TempDir::read("MAIL.IN");
  const std::size_t last_part = mail.find("ZOQ PROGRAM.ZIP 3/3 UTIL-IBM <+QVX\r\n");
  const std::size_t first = mail.find("SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP Recovery 1/2 UTIL-IBM <+QVX\r\n");
  const std::size_t second = mail.find("SB QSPLIT @ITA < QQ1ABC\r\nZOQ PROGRAM.ZIP Recovery 2/2 UTIL-IBM <+QVX\r\n");
  ASSERT_NE(last_part, std::string::npos);
  EXPECT_TRUE(last_part < first && first < second && second != std::string::npos);
  EXPECT_NE(mail.find("\r\nRecovery part 2/2 of the PROGRAM.ZIP\r\n\r\n rcv_qv. 002/002 PROGRAM.ZIP "), std::string::npos);
  EXPECT_EQ(TempDir::read("QVX.LOG"),
            "Send PROGRAM.ZIP     from Call  QQ1ABC in Time Mon Jan 06 12:34:56 1992 with 2 recovery parts\n");
  EXPECT_EQ(directory(), (std::set<std::string>{"PROGRAM.ZIP", "MAIL.IN", "QVX.LOG", "rogramp.qvl"}));

  cut_parts(mail, "received");
  for (std::size_t at = mail.find("\r\nRecovery part "); at != std::string::npos;
       at = mail.find("\r\nRecovery part ", at + 1)) {
    const std::size_t body = mail.find("\r\n\r\n", at + 2) + 4;
    const std::string name = "received/program.q0" + std::string(1, mail[at + 16]);
    TempDir::write(name, mail.substr(body, mail.find("\r\n/EX\r\n\r\n", body) - body));
  }
  fs::remove("received/program.p01");
  fs::remove("received/program.p03");
  ASSERT_EQ(std::system("cd received && " QORVA_BIN " program >/dev/null"), 0);
  EXPECT_EQ(TempDir::read("received/program.zip"), original);
}

// Files a received mail or another program left under the names the
// job's own files would have: the job neither replaces nor deletes them.
TEST_F(SplitTest, FilesNamedLikeTheJobsOwnStayAsTheyAre) {
  make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  for (const char* name : {"program.p01", "program.p03", "program.qvl", "rogramp.qvl", "ROGRAMP.INF"})
    TempDir::write(name, std::string("received as ") + name);
  const auto parts = reference_parts();

  EXPECT_EQ(run(), 1);

  for (const char* name : {"program.p01", "program.p03", "program.qvl", "rogramp.qvl", "ROGRAMP.INF"})
    EXPECT_EQ(TempDir::read(name), std::string("received as ") + name);
  const std::string mail = TempDir::read("MAIL.IN");
  EXPECT_EQ(mail, info_message(fields(), kDate, checked_info(mail, std::nullopt)) + file_messages(parts));
}

// The engine gets the DOS name: part files, headers, message titles, the
// info file and the log all carry names made from it.
TEST_F(SplitTest, HostNamesOutsideTheDosRulesAreSentUnderTheirDosName) {
  struct Case {
    const char* host;
    const char* dos;     // as the directory lists it
    const char* header;  // in the part headers
    const char* info;    // the info file's name in its header
    const char* encoded_info;
  };
  for (const Case c :
       {Case{"longername.txt", "LONGER~1.TXT", " LONGER1.TXT ", " ONGER1L.INF ", "onger1l.qvl"},
        Case{"caf\xC3\xA9.zip", "CAF\x82.ZIP", " CAF.ZIP ", " AFC.INF ", "afc.qvl"}}) {
    for (const auto& name : directory()) fs::remove_all(name);
    const std::string original = make_file(c.host, 6000);
    platform::ffblk entry;
    ASSERT_EQ(platform::findfirst("*.*", &entry, 0), 0);  // files only
    ASSERT_STREQ(entry.ff_name, c.dos);
    choose(c.dos, 5850);
    const auto parts = reference_parts();
    ASSERT_EQ(parts.size(), 2u);
    job.start_time = 694701296;

    EXPECT_EQ(run(), 1) << c.dos;

    const std::string mail = TempDir::read("MAIL.IN");
    const std::string info = checked_info(mail, std::nullopt);
    EXPECT_NE(info.find(c.info), std::string::npos) << c.dos;
    EXPECT_NE(parts[0].find(c.header), std::string::npos) << c.dos;
    EXPECT_EQ(mail, info_message(fields(), kDate, info) + file_messages(parts)) << c.dos;
    EXPECT_EQ(decoded(parts[0] + parts[1]), original) << c.dos;
    EXPECT_EQ(TempDir::read("QVX.LOG"), log_record(c.dos, "QQ1ABC", kDate));
    EXPECT_EQ(directory(), (std::set<std::string>{c.host, "MAIL.IN", "QVX.LOG", c.encoded_info}))
        << c.dos;
  }
}

TEST_F(SplitTest, ShortDosPathOfALongHostPathIsSent) {
  const std::string long_dir(80, 'd');
  fs::create_directory(long_dir);
  const std::string original = make_file(long_dir + "/DATA.BIN", 6000);
  platform::ffblk entry;
  ASSERT_EQ(platform::findfirst("*.", &entry, platform::attr::kDirectory), 0);
  while (entry.ff_name[0] == '.') ASSERT_EQ(platform::findnext(&entry), 0);
  choose(std::string(entry.ff_name) + "\\DATA.BIN", 5850);
  const auto parts = reference_parts();
  ASSERT_EQ(parts.size(), 2u);

  EXPECT_EQ(run(), 1);

  const std::string mail = TempDir::read("MAIL.IN");
  EXPECT_EQ(mail, info_message(fields(), kDate, checked_info(mail, std::nullopt)) + file_messages(parts));
  EXPECT_EQ(decoded(parts[0] + parts[1]), original);
}

TEST_F(SplitTest, LogTimeTakesTheZoneOfTheFileTime) {
  ScopedTZ unset(nullptr);  // EST5EDT, whatever the host's own zone
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  job.start_time = 694719296;

  EXPECT_EQ(run(), 1);

  EXPECT_EQ(TempDir::read("QVX.LOG"),
            "Send PROGRAM.ZIP     from Call  QQ1ABC in Time Mon Jan 06 12:34:56 1992\n");
  EXPECT_NE(TempDir::read("MAIL.IN").find("\r\nDate/Time: Mon Jan 06 12:34:56 1992\r\n"),
            std::string::npos);
}

// Failures: nothing half done reaches an import file, no log record is
// written for a job that was not sent, and the screen says what is left
// where.
TEST_F(SplitTest, FileThatCannotBeEncodedSendsNothing) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  fs::remove("PROGRAM.ZIP");
  TempDir::write("MAIL.IN", "earlier mail\r\n");

  EXPECT_EQ(run_job(), Sent::no);
  EXPECT_TRUE(on_screen("'PROGRAM.ZIP' not found. Break."));  // the engine's own words
  EXPECT_TRUE(on_screen("PROGRAM.ZIP was not encoded: nothing sent. Break."));
  EXPECT_EQ(finish(), 1);

  EXPECT_EQ(TempDir::read("MAIL.IN"), "earlier mail\r\n");
  EXPECT_EQ(directory(), std::set<std::string>{"MAIL.IN"});
}

// A link under the work directory's name is never followed: the job sends
// nothing, and nothing is written or deleted where it points.
TEST_F(SplitTest, WorkDirectoryThatIsNoRealDirectorySendsNothing) {
  const std::string work = platform::cp437::to_utf8(kWorkDir);
  fs::create_directory("theirs");
  TempDir::write("theirs/MAIL", "keep me");
  for (const std::string plant : {"file", "link to a directory", "dangling link"}) {
    make_file("PROGRAM.ZIP", 100);
    choose("PROGRAM.ZIP", 5850);
    if (plant == "file") TempDir::write(work, "a file");
    else fs::create_symlink(plant == "dangling link" ? "missing" : "theirs", work);

    EXPECT_EQ(run_job(), Sent::no);
    EXPECT_TRUE(on_screen(std::string(kWorkDir) + " is a link or a file, not a directory: nothing sent. Break."))
        << plant;
    EXPECT_EQ(finish(), 1);

    EXPECT_EQ(directory(), (std::set<std::string>{"PROGRAM.ZIP", "theirs", work})) << plant;
    EXPECT_EQ(fs::directory_iterator("theirs")->path().filename(), "MAIL");
    EXPECT_EQ(TempDir::read("theirs/MAIL"), "keep me");
    fs::remove(work);
  }
}

// Every output type, its import file a directory that cannot be opened (or,
// for a new QVX.OK, replaced): the job says so and the messages stay.
class ImportFileFault : public SplitTest, public ::testing::WithParamInterface<OutputType> {};

TEST_P(ImportFileFault, LeavesTheStagingFileAndTheImportFileAlone) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  job.output = GetParam();
  const std::string import = import_file(job.output);
  fs::create_directory(import);
  TempDir::write(import + "/kept", "mail");
  const auto parts = reference_parts();

  EXPECT_EQ(run_job(), Sent::left_in_staging);
  EXPECT_TRUE(on_screen("Can't write " + import + ": the messages stay in QVX_____.OK. Break."));
  EXPECT_EQ(finish(), 1);

  const std::string staging = TempDir::read("QVX_____.OK");
  EXPECT_EQ(staging.substr(staging.size() - file_messages(parts).size()), file_messages(parts));
  EXPECT_EQ(TempDir::read(import + "/kept"), "mail");
  EXPECT_EQ(directory(), (std::set<std::string>{"PROGRAM.ZIP", import, "QVX_____.OK"}));
}

INSTANTIATE_TEST_SUITE_P(OutputTypes, ImportFileFault,
                         ::testing::Values(kTsthost, kFbb, kNewQvxOk,
                                           kAppendQvxOk));

TEST_F(SplitTest, ImportFileThatIsALinkIsNotWrittenThrough) {
  make_file("PROGRAM.ZIP", 100);
  choose("PROGRAM.ZIP", 5850);
  TempDir::write("elsewhere", "someone's file");
  fs::create_symlink("elsewhere", "MAIL.IN");

  EXPECT_EQ(run_job(), Sent::left_in_staging);
  // Under the bar, not over it (the last line end scrolls both up a row).
  const std::string message = "MAIL.IN is a symbolic link: the messages stay in QVX_____.OK. Break.";
  EXPECT_EQ(screen_text(kBarRow, 75), message + std::string(75 - message.size(), ' '));
  EXPECT_EQ(screen_text(kBarRow - 1, 74), std::string(74, '\xB2'));
  EXPECT_EQ(finish(), 1);

  EXPECT_EQ(TempDir::read("elsewhere"), "someone's file");
  EXPECT_TRUE(fs::is_symlink("MAIL.IN"));
  EXPECT_TRUE(fs::exists("QVX_____.OK"));
  EXPECT_FALSE(fs::exists("QVX.LOG"));
}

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
  EXPECT_FALSE(fs::exists("QVX.LOG"));
}

TEST_F(SplitTest, FullDiskBeforeTheStagingFileLeavesNothing) {
  make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  {
    FileSizeLimit limit(10000);  // each part fits, the three of them together do not
    EXPECT_EQ(run_job(), Sent::no);
    EXPECT_TRUE(on_screen("Can't write QVX_____.OK: nothing sent. Break."));
    EXPECT_EQ(finish(), 1);
  }
  EXPECT_EQ(directory(), std::set<std::string>{"PROGRAM.ZIP"});
}

// The test's directory on a small file system of its own: a tmpfs in a
// mount namespace of the test process, gone with the process. False where
// the process may not mount one.
bool own_small_disk(const fs::path& dir) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0) return false;
  fs::current_path(dir);
  return true;
}

// Takes all the free room of the current file system but `room` bytes.
void leave_room(std::uintmax_t room) {
  fs::remove("filler");
  const std::uintmax_t free = fs::space(".").available;
  if (free <= room) return;
  const int fd = open("filler", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(free - room)), 0);
  close(fd);
}

// Mailbox text without the stop line of the encoded info file, which
// carries the info file's time: the file is made anew by each job.
std::string without_info_time(std::string text) {
  const std::size_t at = text.find(" stop_qv. (ROGRAMP.QVL)");
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

// A disk that fills up at any point of the job: the job is sent whole (and
// logged) or not at all (the import file as it was, no log record, a
// message), and the same job sent again once there is room goes out whole,
// once.
TEST_F(SplitTest, FullDiskAtAnyPointSendsWholeOrNothingAndTheRerunSendsIt) {
  if (!own_small_disk(dir.path())) GTEST_SKIP() << "no tmpfs can be mounted here";
  make_file("PROGRAM.ZIP", 12000);
  choose("PROGRAM.ZIP", 5850);
  const std::string earlier(3000, 'm');
  const auto fresh_mailbox = [&] {
    for (const char* name : {"MAIL.IN", "QVX.LOG", "QVX_____.OK"}) fs::remove(name);
    TempDir::write("MAIL.IN", earlier);
  };
  fresh_mailbox();
  ASSERT_EQ(run_job(), Sent::yes);
  EXPECT_EQ(finish(), 1);
  const std::string sent = without_info_time(TempDir::read("MAIL.IN").substr(earlier.size()));
  const std::string record = TempDir::read("QVX.LOG");
  ASSERT_GT(sent.size(), 12000u);

  int failed_at_the_append = 0, failed_before = 0;
  for (std::uintmax_t room = 0; room < 4 * sent.size(); room += 2048) {
    SCOPED_TRACE(room);
    fresh_mailbox();
    leave_room(room);
    const Sent outcome = run_job();
    const bool at_the_append = on_screen("Can't write MAIL.IN: the messages stay in QVX_____.OK. Break.");
    const bool said = at_the_append || on_screen("nothing sent. Break.");
    EXPECT_EQ(finish(), 1);
    if (outcome == Sent::yes) {
      EXPECT_EQ(without_info_time(TempDir::read("MAIL.IN")), earlier + sent);
      EXPECT_EQ(TempDir::read("QVX.LOG"), record);
      continue;
    }
    EXPECT_EQ(TempDir::read("MAIL.IN"), earlier) << "nothing half appended";
    EXPECT_FALSE(fs::exists("QVX.LOG"));
    EXPECT_EQ(outcome, at_the_append ? Sent::left_in_staging : Sent::no);
    EXPECT_EQ(fs::exists("QVX_____.OK") ? without_info_time(TempDir::read("QVX_____.OK")) : "",
              at_the_append ? sent : "");
    EXPECT_TRUE(said);
    (at_the_append ? failed_at_the_append : failed_before) += 1;

    fs::remove("filler");
    platform::reset_screen();
    ASSERT_EQ(run_job(), Sent::yes) << "sent again once there is room";
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(without_info_time(TempDir::read("MAIL.IN")), earlier + sent);
    EXPECT_EQ(TempDir::read("QVX.LOG"), record);
    EXPECT_FALSE(fs::exists("\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.DIR"));
  }
  EXPECT_GT(failed_at_the_append, 0);
  EXPECT_GT(failed_before, 0);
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
    EXPECT_FALSE(fs::exists("QVX.LOG")) << "no record of a job that was not sent";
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
