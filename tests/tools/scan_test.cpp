// The receiving station: qorva --scan on what a mailbox hands over, whole
// sessions captured into files, with the parts of several sets, repeats,
// damage, error reports and correction files among mailbox text.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>

#include "stations.h"

namespace {

namespace fs = std::filesystem;

// A mailbox message around a body of CR LF lines, with the line ends the
// capture got (CR LF, LF or CR).
std::string message(const std::string& subject, const std::string& body, const std::string& line_end = "\r\n") {
  std::string text = "From: QQ0QQQ @QQ0QQQ.ITA.EU\r\nTo: QSPLIT @ITA\r\nSubject: " + subject +
                     "\r\n\r\n" + body + "\r\n73 de QQ0QQQ\r\n(1234) QQ0QQQ BBS >\r\n";
  std::string out;
  for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
    end = text.find("\r\n", at);
    out += text.substr(at, end - at) + line_end;
  }
  return out;
}

class ScanTest : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    photo_ = original("photo.jpg", 30000, 1);  // 5 parts of 100 lines
    data_ = original("data.bin", 9000, 2);     // 3 parts of 50 lines
    ASSERT_EQ(run("sender", "photo.jpg -S 100"), 0) << out_;
    ASSERT_EQ(run("sender", "data.bin -S 50"), 0) << out_;
  }

  std::string part(const std::string& name) { return read("sender/" + name); }

  // Part file `name` of the sender with data lines `rows` (1 = first) changed.
  std::string part_with(const std::string& name, const std::vector<int>& rows, void (*change)(std::string&)) {
    std::vector<std::string> lines = lines_of("sender/" + name);
    for (int row : rows) change(lines[static_cast<std::size_t>(row)]);
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  // The five parts of photo.jpg in capture files, part 3 only in the second.
  void capture_photo_in_two_files() {
    std::string first;
    for (const char* p : {"photo.p01", "photo.p02", "photo.p04", "photo.p05"}) first += message(p, part(p));
    write("receiver/first.txt", first);
    write("receiver/second.txt", message("photo.p03", part("photo.p03")));
  }

  std::string photo_, data_;
};

TEST_F(ScanTest, CaptureOfASessionGivesEveryFileBack) {
  // An earlier session left notes.txt with part 2 missing; the sender's
  // two correction files for it arrive in this one, the second first.
  const std::string notes = original("notes.txt", 5000, 3);
  ASSERT_EQ(run("sender", "notes.txt -S 20"), 0) << out_;
  for (int p = 1; p <= 5; ++p) send("sender", "receiver", "notes.p0" + std::to_string(p));
  std::vector<int> every_data_line(20);
  std::iota(every_data_line.begin(), every_data_line.end(), 1);
  write("receiver/notes.p02", part_with("notes.p02", every_data_line, garble));
  ASSERT_EQ(run("receiver", "notes.p01"), 11) << out_;
  send("receiver", "sender", "notes.err");
  ASSERT_EQ(run("sender", "notes.err -SB 1000"), 0) << out_;
  ASSERT_TRUE(exists("sender/notes.c01"));
  for (int p = 1; p <= 5; ++p) fs::remove(dir_ / "receiver" / ("notes.p0" + std::to_string(p)));
  // A third station's error report about a file of ours.
  fs::create_directory(dir_ / "third");
  write("third/data.p01", part_with("data.p01", {5}, garble));
  for (const char* p : {"data.p02", "data.p03"}) send("sender", "third", p);
  ASSERT_EQ(run("third", "data.p01"), 11) << out_;
  fs::rename(dir_ / "third/data.err", dir_ / "third/report.txt");

  std::string capture = message("photo.p01", part("photo.p01"));
  capture += message("data.p01", part("data.p01"), "\n");
  capture += message("photo.p02, damaged", part_with("photo.p02", {7, 8}, garble));
  capture += message("photo.p03", part("photo.p03"), "\r");
  capture += message("notes.c01", read("sender/notes.c01"));
  capture += message("notes.cor", read("sender/notes.cor"));
  capture += message("data.p02, one character changed", part_with("data.p02", {20}, [](std::string& l) { l[30] = '#'; }));
  capture += message("photo.p02 again", part("photo.p02"), "\n");
  capture += message("error report", read("third/report.txt"));
  write("receiver/capture.txt", capture);
  std::string spool = message("photo.p04", part("photo.p04")) + message("data.p03", part("data.p03")) +
                      message("photo.p05", part("photo.p05")) + message("data.p03 again, damaged", part_with("data.p03", {2}, garble));
  write("receiver/m_001234.mes", spool);

  EXPECT_EQ(run("receiver", "--scan capture.txt m_001234.mes"), 0) << out_;
  EXPECT_EQ(out_.find("'capture.txt'"), std::string::npos) << "a file is named only when something is amiss";
  const std::string read_both = "Read 2 files, " + std::to_string(capture.size() + spool.size()) +
                                " bytes: parts 10, error reports 1, correction files 2.\n";
  for (const char* line : {"\n--------\nScanning\n--------\n\n", read_both.c_str(),
                           "'photo.jpg', 5 parts: found 001-005.\n", "'data.bin', 3 parts: found 001-003.\n",
                           "Error report 'data.err' written.\n", "Correction file 'notes.cor' written.\n",
                           "Correction file 'notes.c01' written.\n",
                           "Correction successful! 'notes.txt', 5000 bytes."})
    EXPECT_NE(out_.find(line), std::string::npos) << line << out_;
  expect_restored("photo.jpg", photo_);
  expect_restored("data.bin", data_);
  expect_restored("notes.txt", notes);
  // Of two copies the undamaged one was kept; each piece is as it was sent.
  EXPECT_EQ(read("receiver/photo.p02"), part("photo.p02"));
  EXPECT_EQ(read("receiver/data.p03"), part("data.p03"));
  EXPECT_EQ(read("receiver/notes.cor"), read("sender/notes.cor"));
  EXPECT_EQ(read("receiver/notes.c01"), read("sender/notes.c01"));
  EXPECT_EQ(read("receiver/data.err"), read("third/report.txt"));
}

TEST_F(ScanTest, PartsFromSeveralScansMakeOneSet) {
  capture_photo_in_two_files();
  EXPECT_EQ(run("receiver", "--scan first.txt"), 2);
  EXPECT_NE(out_.find("'photo.jpg', 5 parts: found 001-002 004-005; missing 003.\n"
                      "Map: + whole, r repaired, - lines missing, . missing, h here already.\n"
                      "'photo.jpg' map: ++.++\n"
                      "'photo.jpg': get the missing parts, or decode without them with --missing-parts.\n"),
            std::string::npos)
      << out_;
  EXPECT_FALSE(exists("receiver/photo.jpg"));
  EXPECT_FALSE(exists("receiver/photo.qmf"));

  EXPECT_EQ(run("receiver", "--scan second.txt"), 0) << out_;
  EXPECT_NE(out_.find("'photo.jpg', 5 parts: found 003; here already 001-002 004-005.\n"), std::string::npos);
  expect_restored("photo.jpg", photo_);
}

TEST_F(ScanTest, MissingPartsDecodedOnRequest) {
  capture_photo_in_two_files();
  EXPECT_EQ(run("receiver", "--scan first.txt --missing-parts"), 11) << out_;
  EXPECT_NE(out_.find("'photo.p03': Not found. Its lines are missing."), std::string::npos);
  std::set<std::pair<int, int>> part3;
  for (int line = 0; line < 100; ++line) part3.insert({3, line});
  EXPECT_EQ(listed("receiver/photo.err"), part3);
}

TEST_F(ScanTest, OutputsFollowTheOverwriteRules) {
  capture_photo_in_two_files();
  write("receiver/photo.p01", "mine");
  EXPECT_EQ(run("receiver", "--scan first.txt", "n"), 10);
  EXPECT_NE(out_.find("\a\nOutputfile 'photo.p01' already exists, overwrite? [y/n/a] no\nBreak.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(read("receiver/photo.p01"), "mine");

  // A planted link gets a file of its own; where it pointed stays as it was.
  write("outside.txt", "keep");
  ASSERT_EQ(symlink((dir_ / "outside.txt").c_str(), (dir_ / "receiver/photo.p02").c_str()), 0);
  EXPECT_EQ(run("receiver", "--scan first.txt second.txt -Y"), 0) << out_;
  EXPECT_EQ(read("outside.txt"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir_ / "receiver/photo.p02"));
  expect_restored("photo.jpg", photo_);
}

// A set large enough for the part files to be written on threads, with
// every kind of line end and two names already taken among its parts: each
// part as it was sent, and the questions in the order of the parts.
TEST_F(ScanTest, ALargeSetIsWrittenAsSentWithItsQuestionsInOrder) {
  const std::string large = original("large.bin", 1200000, 4);
  ASSERT_EQ(run("sender", "large.bin -S 500"), 0) << out_;
  std::vector<std::string> parts;
  for (const auto& entry : fs::directory_iterator(dir_ / "sender"))
    if (entry.path().stem() == "large" && entry.path().extension() != ".bin") parts.push_back(entry.path().filename());
  std::sort(parts.begin(), parts.end());
  ASSERT_GT(parts.size(), 30u);
  std::string capture;
  const char* line_ends[] = {"\r\n", "\n", "\r"};
  for (std::size_t i = 0; i < parts.size(); ++i) capture += message(parts[i], part(parts[i]), line_ends[i % 3]);
  write("receiver/capture.txt", capture);
  write("receiver/large.p05", "mine");
  write("outside.txt", "keep");
  ASSERT_EQ(symlink((dir_ / "outside.txt").c_str(), (dir_ / "receiver/large.p09").c_str()), 0);

  EXPECT_EQ(run("receiver", "--scan capture.txt", "yy"), 0) << out_;
  const std::size_t first = out_.find("Outputfile 'large.p05' already exists, overwrite? [y/n/a] yes\n");
  const std::size_t second = out_.find("Outputfile 'large.p09' already exists, overwrite? [y/n/a] yes\n");
  EXPECT_NE(first, std::string::npos) << out_;
  EXPECT_NE(second, std::string::npos) << out_;
  EXPECT_LT(first, second) << out_;
  for (const std::string& name : parts) EXPECT_EQ(read("receiver/" + name), part(name)) << name;
  EXPECT_EQ(read("outside.txt"), "keep");
  expect_restored("large.bin", large);
}

TEST_F(ScanTest, AnInputWrittenOverIsStillReadAsItWas) {
  // Saved under the name of its first part: writing photo.p01 cuts the
  // very file whose later parts are still to be written.
  std::string messages;
  for (const char* p : {"photo.p01", "photo.p02", "photo.p03", "photo.p04", "photo.p05"})
    messages += message(p, part(p));
  write("receiver/photo.p01", messages);
  EXPECT_EQ(run("receiver", "--scan photo.p01 -Y"), 0) << out_;
  EXPECT_EQ(read("receiver/photo.p01"), part("photo.p01"));
  EXPECT_EQ(read("receiver/photo.p05"), part("photo.p05"));
  expect_restored("photo.jpg", photo_);
}

// A terminal or mail client that pads its lines with blanks or a tab: the
// parts are still whole, and the part files as they were sent.
TEST_F(ScanTest, LinesPaddedWithBlanksAreWholeLines) {
  for (const char* padding : {"  ", "\t", "   \t "}) {
    SCOPED_TRACE(std::string("padding of ") + std::to_string(std::string(padding).size()));
    std::string capture;
    for (const char* p : {"data.p01", "data.p02", "data.p03"}) {
      std::string body;
      for (const std::string& line : lines_of(std::string("sender/") + p)) body += line + padding + "\r\n";
      capture += message(p, body);
    }
    write("receiver/capture.txt", capture);
    EXPECT_EQ(run("receiver", "--scan capture.txt -Y"), 0) << out_;
    EXPECT_EQ(read("receiver/data.p02"), part("data.p02"));
    expect_restored("data.bin", data_);
    fs::remove(dir_ / "receiver/data.bin");
  }
}

// What the scan advises works as given: after a first scan left one set's
// metafile and report and told of another set's missing part, the same
// scan with --missing-parts decodes the second and leaves the first to its
// correction files; the sender's answers to both reports, scanned, complete
// both files.
TEST_F(ScanTest, TheScansAdviceWorksAsGiven) {
  capture_photo_in_two_files();
  const std::string capture = read("receiver/first.txt") +
                              message("data.p01", part_with("data.p01", {3}, garble)) +
                              message("data.p02", part("data.p02")) + message("data.p03", part("data.p03"));
  write("receiver/capture.txt", capture);
  EXPECT_EQ(run("receiver", "--scan capture.txt"), 2) << out_;
  EXPECT_TRUE(exists("receiver/data.qmf"));
  EXPECT_NE(out_.find("decode without them with --missing-parts"), std::string::npos) << out_;

  EXPECT_EQ(run("receiver", "--scan capture.txt --missing-parts -Y"), 11) << out_;
  EXPECT_NE(out_.find("'data.bin': decoded before; its metafile 'data.qmf' waits for correction files.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(out_.find("already exists."), std::string::npos) << out_;
  EXPECT_TRUE(exists("receiver/photo.qmf"));

  std::string answers;
  for (const char* report : {"data.err", "photo.err"}) {
    send("receiver", "sender", report);
    ASSERT_EQ(run("sender", report), 0) << out_;
    const std::string base = std::string(report).substr(0, std::string(report).find('.'));
    for (const auto& entry : fs::directory_iterator(dir_ / "sender")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(base + ".c", 0) == 0) answers += message(name, read("sender/" + name));
    }
  }
  write("receiver/answers.txt", answers);
  EXPECT_EQ(run("receiver", "--scan answers.txt -Y"), 0) << out_;
  expect_restored("data.bin", data_);
  expect_restored("photo.jpg", photo_);
}

// Two channels of a terminal written into one log, line by line: no line
// of one set lands in the other, and what cannot be told apart is missing
// and comes back through the correction loop.
TEST_F(ScanTest, InterleavedMessagesNeverMixTheirLines) {
  std::string photo_messages, data_messages;
  for (const char* p : {"photo.p01", "photo.p02", "photo.p03", "photo.p04", "photo.p05"})
    photo_messages += message(p, part(p));
  for (const char* p : {"data.p01", "data.p02", "data.p03"}) data_messages += message(p, part(p));
  std::istringstream a(photo_messages), b(data_messages);
  std::string log, line;
  for (bool more = true; more;) {
    more = false;
    for (std::istringstream* channel : {&a, &b})
      if (std::getline(*channel, line)) {
        log += line + "\n";
        more = true;
      }
  }
  write("receiver/log.txt", log);
  const int status = run("receiver", "--scan log.txt --missing-parts -Y");
  EXPECT_TRUE(status == 0 || status == 11) << status << out_;
  EXPECT_EQ(out_.find("another file of that name"), std::string::npos) << out_;

  // Whatever came out whole is the original; the reports bring back the rest.
  std::string answers;
  for (const char* base : {"photo", "data"}) {
    if (!exists(std::string("receiver/") + base + ".err")) continue;
    send("receiver", "sender", std::string(base) + ".err");
    ASSERT_EQ(run("sender", std::string(base) + ".err"), 0) << out_;
    for (const auto& entry : fs::directory_iterator(dir_ / "sender")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(std::string(base) + ".c", 0) == 0) answers += message(name, read("sender/" + name));
    }
  }
  if (!answers.empty()) {
    write("receiver/answers.txt", answers);
    EXPECT_EQ(run("receiver", "--scan answers.txt -Y"), 0) << out_;
  }
  expect_restored("photo.jpg", photo_);
  expect_restored("data.bin", data_);
}

// Of the copies of a part, the one that lost fewest lines is kept, and of
// equals the first.
TEST_F(ScanTest, OfCopiesOfAPartTheFirstWithFewestLinesLostIsKept) {
  const std::string worse = part_with("data.p02", {5, 6}, garble);
  const std::string first = part_with("data.p02", {9}, garble);
  const std::string second = part_with("data.p02", {12}, garble);
  write("receiver/capture.txt", message("data.p01", part("data.p01")) + message("data.p02", worse) +
                                    message("data.p02 again", first) + message("data.p02 once more", second) +
                                    message("data.p03", part("data.p03")));
  EXPECT_EQ(run("receiver", "--scan capture.txt"), 11) << out_;
  EXPECT_EQ(read("receiver/data.p02"), first);
}

// A piece of another file of the same name that came first does not push
// the set aside: the set with most parts is kept, the stray piece refused.
TEST_F(ScanTest, AStrayPieceOfAnotherFileOfThatNameComesSecond) {
  fs::create_directory(dir_ / "other");
  write("other/photo.jpg", std::string(7000, 'x'));
  ASSERT_EQ(qorva_in(dir_ / "other", "photo.jpg -S 100", out_), 0) << out_;
  std::string capture = message("photo.p01", read("other/photo.p01"));
  for (const char* p : {"photo.p01", "photo.p02", "photo.p03", "photo.p04", "photo.p05"}) capture += message(p, part(p));
  write("receiver/capture.txt", capture);
  EXPECT_EQ(run("receiver", "--scan capture.txt -Y"), 0) << out_;
  EXPECT_NE(out_.find("\a'photo.p01': part 001 of another file of that name; not used.\n"), std::string::npos) << out_;
  expect_restored("photo.jpg", photo_);
}

// A log rotated in the middle of a message, at a line end or inside a
// line: the files are read in the order given, and the part cut in two is
// joined.
TEST_F(ScanTest, APartCutBetweenTwoFilesIsJoined) {
  std::string log;
  for (const char* p : {"data.p01", "data.p02", "data.p03"}) log += message(p, part(p));
  const std::size_t line_end = log.find("\r\n", log.find("data.p02") + 30 * 71) + 2;
  for (const std::size_t cut : {line_end, line_end + 30}) {
    SCOPED_TRACE(cut == line_end ? "at a line end" : "inside a line");
    write("receiver/log.1", log.substr(0, cut));
    write("receiver/log.2", log.substr(cut));
    EXPECT_EQ(run("receiver", "--scan log.1 log.2 -Y"), 0) << out_;
    EXPECT_EQ(read("receiver/data.p02").size(), part("data.p02").size());
    expect_restored("data.bin", data_);
    fs::remove(dir_ / "receiver/data.bin");
  }
}

// A mailbox's whole store in one command: every regular file under the
// directory, in name order, never a link out of it; and for the set that
// is not complete, a map of its parts.
TEST_F(ScanTest, AStoreIsScannedWholeAndAnIncompleteSetMapped) {
  const fs::path store = dir_ / "receiver/store";
  for (int sub = 0; sub < 10; ++sub) fs::create_directories(store / std::to_string(sub));
  const std::string photo_parts[] = {
      part("photo.p01"), part_with("photo.p02", {4}, [](std::string& l) { l[30] = '#'; }), "",
      part_with("photo.p04", {2}, garble), part("photo.p05")};
  int message_number = 0;
  auto store_message = [&](const std::string& subject, const std::string& body) {
    const std::string name = "m_" + std::to_string(100000 + message_number) + ".mes";
    write((store / std::to_string(message_number % 10) / name).lexically_relative(dir_).string(),
          message(subject, body));
    ++message_number;
  };
  for (int p = 0; p < 5; ++p)
    if (!photo_parts[p].empty()) store_message("photo", photo_parts[p]);
  for (const char* p : {"data.p01", "data.p02", "data.p03"}) {
    store_message("hello", "Ordinary mail.");
    store_message(p, part(p));
  }
  // What lies outside the store is not read, whatever links to it.
  fs::create_directory(dir_ / "outside");
  const std::string notes = original("notes.txt", 3000, 5);
  ASSERT_EQ(run("sender", "notes.txt"), 0) << out_;
  write("outside/notes.mes", message("notes", read("sender/notes.qvl")));
  fs::create_symlink(dir_ / "outside/notes.mes", store / "3/m_link.mes");
  fs::create_directory_symlink(dir_ / "outside", store / "4/outside");

  EXPECT_EQ(run("receiver", "--scan store -Y"), 2) << out_;
  EXPECT_NE(out_.find("Read " + std::to_string(message_number) + " files, "), std::string::npos) << out_;
  EXPECT_NE(out_.find("'photo.jpg', 5 parts: found 001-002 004-005; missing 003.\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("'photo.jpg' map: +r.-+\n"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("notes"), std::string::npos) << out_;
  EXPECT_FALSE(exists("receiver/notes.txt"));
  expect_restored("data.bin", data_);
}

// A store's sets are held one at a time: the pages of the files a set came
// in are given back once the set is written and again once it is decoded,
// so peak memory stays far below what all the sets take together.
TEST_F(ScanTest, AStoresSetsAreHeldInMemoryOneAtATime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own memory hides the program's";
#endif
  constexpr int kSets = 12;
  constexpr std::size_t kSetBytes = 1 << 20;
  const fs::path store = dir_ / "receiver/store";
  fs::create_directories(store);
  std::uintmax_t pieces = 0;
  for (int s = 0; s < kSets; ++s) {
    const std::string name = "set" + std::to_string(s) + ".bin";
    original(name, kSetBytes, 10 + s);
    ASSERT_EQ(run("sender", name + " -S 512"), 0) << out_;
    for (int p = 1;; ++p) {
      char part_name[16];
      std::snprintf(part_name, sizeof part_name, "set%d.p%02x", s, p);
      if (!exists(std::string("sender/") + part_name)) break;
      pieces += fs::file_size(dir_ / "sender" / part_name);
      write((store / (std::string(part_name) + ".mes")).lexically_relative(dir_).string(),
            message(part_name, part(part_name)));
    }
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir((dir_ / "receiver").c_str()) != 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    execl(QORVA_BIN, QORVA_BIN, "--scan", "store", "-Y", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int s = 0; s < kSets; ++s) EXPECT_TRUE(exists("receiver/set" + std::to_string(s) + ".bin")) << s;
  // Twelve sets of 1 MB: held together they would take more than 12 MB.
  EXPECT_LT(static_cast<std::uintmax_t>(usage.ru_maxrss) * 1024, pieces / 2)
      << usage.ru_maxrss << " KiB at the peak, " << pieces << " bytes of pieces";
}

TEST_F(ScanTest, FilesWithoutQorvaAndFilesThatCannotBeRead) {
  write("receiver/mail.txt", message("hello", "Nothing encoded here."));
  EXPECT_EQ(run("receiver", "--scan mail.txt"), 3);
  EXPECT_NE(out_.find("\aNo QORVA part, error report or correction file found.\n"), std::string::npos);
  std::string stripped = part("photo.p01");
  for (char& c : stripped) c = static_cast<char>(c & 0x7F);
  write("receiver/seven_bits.txt", message("photo.p01", stripped));
  EXPECT_EQ(run("receiver", "--scan seven_bits.txt"), 3);
  EXPECT_NE(out_.find("\a'seven_bits.txt': Bit 8 has been stripped (part headers: 1)! Can't decode them.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(run("receiver", "--scan absent.txt"), 2);
  EXPECT_NE(out_.find("\a\n'absent.txt': Can't open. Break.\n"), std::string::npos);
  EXPECT_EQ(run("receiver", "--scan"), 2);
  EXPECT_NE(out_.find("--scan needs at least one file"), std::string::npos);
}

}  // namespace
