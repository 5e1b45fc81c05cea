// The qorva command on a failing disk and on a hostile file system: a write
// that fails part-way, a read-only current directory, a part file that is a
// directory, a part file that disappears between two parts. Each must give a
// message, a failure status, and no output or metafile passed off as good.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/checksum_line.h"
#include "engine/code.h"
#include "engine/command.h"
#include "engine/engine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimedOut = -1;
constexpr auto kTimeLimit = std::chrono::seconds(30);
constexpr uid_t kNobody = 65534;

struct Limits {
  rlim_t file_size = RLIM_INFINITY;  // RLIMIT_FSIZE; qorva itself ignores SIGXFSZ
  bool unprivileged = false;         // run as nobody, so that permissions count
};

struct Outcome {
  int status = kTimedOut;  // exit code, 128 + signal, or kTimedOut
  std::string output;
};

[[noreturn]] void child(const fs::path& dir, const std::vector<std::string>& args, const Limits& limits, int out) {
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  if (chdir(dir.c_str()) != 0) _exit(126);
  if (limits.file_size != RLIM_INFINITY) {
    rlimit limit{limits.file_size, limits.file_size};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limits.unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
  std::vector<char*> argv{const_cast<char*>(QORVA_BIN)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(QORVA_BIN, argv.data());
  _exit(127);
}

// A qorva process started and not yet waited for.
struct Started {
  pid_t pid = -1;
  int output = -1;  // the read end of its standard output and error
};

Started start_qorva(const fs::path& dir, const std::vector<std::string>& args, const Limits& limits = {}) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) child(dir, args, limits, pipe_fds[1]);
  close(pipe_fds[1]);
  return {pid, pipe_fds[0]};
}

// Collects what the process says until it ends; kills it when it takes
// longer than kTimeLimit.
Outcome wait_for(const Started& started) {
  Outcome run;
  if (started.pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{started.output, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      kill(started.pid, SIGKILL);
      waitpid(started.pid, nullptr, 0);
      close(started.output);
      run.status = kTimedOut;
      return run;
    }
    char chunk[4096];
    ssize_t n = read(started.output, chunk, sizeof chunk);
    if (n <= 0) break;
    run.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(started.output);
  int status = 0;
  waitpid(started.pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

Outcome run_qorva(const fs::path& dir, const std::vector<std::string>& args, const Limits& limits = {}) {
  return wait_for(start_qorva(dir, args, limits));
}

// Runs the engine inside this test, in dir with -Y: the test can act while
// it works, whenever it prints. Its result; its text goes to output.
int run_in_process(const fs::path& dir, const std::string& name, std::string& output,
                   const std::function<void(std::string_view)>& on_text) {
  const fs::path previous = fs::current_path();
  const engine::Host previous_host = engine::host();
  fs::current_path(dir);
  engine::reset();
  engine::set_host({.write =
                        [&](std::string_view text) {
                          output += text;
                          on_text(text);
                        },
                    .read_key = []() -> int { throw std::runtime_error("asked a question"); },
                    .read_line = [](std::size_t) -> std::string { throw std::runtime_error("read a line"); },
                    .exit = [](int code) { throw std::runtime_error("exit " + std::to_string(code)); }});
  engine::Command command;  // NAME -Y: the operation its extension chooses
  command.file = name;
  command.writing.noquery = true;
  const int result = engine::run_command(command).code;
  engine::set_host(previous_host);
  fs::current_path(previous);
  return result;
}

std::string random_bytes(std::size_t n) {
  std::mt19937 generator(static_cast<unsigned>(n));
  std::string bytes(n, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qorva-faults-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }

  // Encodes `length` bytes as data.bin into parts of `lines_per_part` lines,
  // then removes data.bin.
  void encode(std::size_t length, int lines_per_part) {
    original_ = random_bytes(length);
    write_file(dir_ / "data.bin", original_);
    Outcome run = run_qorva(dir_, {"data.bin", "-Y", "-S", std::to_string(lines_per_part)});
    EXPECT_EQ(run.status, 0) << run.output;
    encoded_time_ = fs::last_write_time(dir_ / "data.bin");
    fs::remove(dir_ / "data.bin");
  }

  // The original back at the sending station, with the file time its parts carry.
  void restore_original() {
    write_file(dir_ / "data.bin", original_);
    fs::last_write_time(dir_ / "data.bin", encoded_time_);
  }

  // Drops the first data lines of a part file, as a link may.
  void lose_first_data_lines(const std::string& name, int count = 1) {
    std::string text = read_file(name);
    std::size_t header_end = text.find("\r\n") + 2;
    std::size_t end = header_end;
    for (int line = 0; line < count; ++line) end = text.find("\r\n", end) + 2;
    text.erase(header_end, end - header_end);
    write_file(dir_ / name, text);
  }

  std::string read_file(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // An incomplete decode of a three-part set: leaves data.err (the metafile
  // is removed) and puts data.bin back, as the sender has it.
  void leave_error_report() {
    encode(3000, 20);
    lose_first_data_lines(part(2));
    ASSERT_EQ(run_qorva(dir_, {"data.p01", "-Y"}).status, 11);
    fs::remove(dir_ / "data.qmf");
    restore_original();
  }

  std::vector<std::string> file_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string part(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "data.p%02x", n);
    return name;
  }

  // A failure as the user must see it: a status that is not success, a
  // message, and no success claimed.
  static void expect_failure(const Outcome& run) {
    EXPECT_NE(run.status, kTimedOut) << "hangs";
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_LT(run.status, 128) << "killed by a signal\n" << run.output;
    EXPECT_NE(run.output.find('\a'), std::string::npos) << "no failure message:\n" << run.output;
    EXPECT_EQ(run.output.find("successful!"), std::string::npos) << run.output;
  }

  fs::path dir_;
  std::string original_;
  fs::file_time_type encoded_time_;
};

TEST_F(Faults, EncodingOntoAFillingDiskFails) {
  write_file(dir_ / "data.bin", random_bytes(100000));
  // Parts of 138 lines (9.9 KB) fail in the flush when the part is closed,
  // parts of 500 lines (35.6 KB) in a flush while it is being written.
  for (auto [lines, limit] : {std::pair{138, 0}, std::pair{138, 5000}, std::pair{500, 20000}}) {
    SCOPED_TRACE(std::to_string(lines) + " lines a part, file size limit " + std::to_string(limit));
    Outcome run = run_qorva(dir_, {"data.bin", "-Y", "-S", std::to_string(lines)}, {.file_size = rlim_t(limit)});
    expect_failure(run);
    EXPECT_NE(run.output.find("Write error"), std::string::npos) << run.output;
  }
}

TEST_F(Faults, CorrectionFilesOntoAFullDiskFail) {
  leave_error_report();
  Outcome run = run_qorva(dir_, {"data.err", "-Y"}, {.file_size = 0});
  expect_failure(run);
  EXPECT_NE(run.output.find("Write error"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(dir_ / "data.cor")) << "a correction file without its checksum left behind";
}

// A metafile that the disk cannot take whole is removed: no later decode
// finds it in its way, and none takes it for a sound one.
TEST_F(Faults, DecodingOntoAFillingDiskNeverYieldsTheFile) {
  struct Case {
    std::size_t length;
    rlim_t limit;
    bool line_lost;  // the decode is incomplete: index info follows the data
    const char* where;
  };
  for (const Case& c : {Case{3000, 1000, false, "in the final flush of the metafile"},
                        Case{40000, 35000, false, "in a flush while the parts are being read"},
                        Case{3000, 3020, true, "while the index info is appended"}}) {
    SCOPED_TRACE(std::string("the disk fills ") + c.where);
    encode(c.length, 20);
    if (c.line_lost) lose_first_data_lines(part(2));
    Outcome run = run_qorva(dir_, {"data.p01", "-Y"}, {.file_size = c.limit});
    expect_failure(run);
    EXPECT_FALSE(fs::exists(dir_ / "data.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "data.qmf"));
    EXPECT_EQ(run_qorva(dir_, {"data.p01", "-Y"}).status, c.line_lost ? 11 : 0) << "the set decodes once there is room";
    for (const char* name : {"data.bin", "data.qmf", "data.err"}) fs::remove(dir_ / name);
  }
}

// The scan writes part files while it makes the next ones; a write that
// fails leaves what writing them one by one leaves: the parts before it, the
// failed one cut where the disk stopped it, and no file made after it.
TEST_F(Faults, ScanOntoAFillingDiskLeavesWhatOneByOneLeaves) {
  write_file(dir_ / "small.bin", random_bytes(3000));      // one part: small.qvl
  write_file(dir_ / "large.bin", random_bytes(1200000));  // enough for the threads
  for (const char* file : {"small.bin", "large.bin"}) {
    ASSERT_EQ(run_qorva(dir_, {file, "-Y", "-S", "500"}).status, 0);
    fs::remove(dir_ / file);
  }
  auto message = [&](const std::string& name) {
    std::string text = "From: QQ0QQQ\r\nSubject: " + name + "\r\n\r\n" + read_file(name) + "\r\n73\r\n";
    fs::remove(dir_ / name);
    return text;
  };
  std::string capture = message("small.qvl");
  for (const std::string& name : file_names()) capture += message(name);
  write_file(dir_ / "capture.txt", capture);
  constexpr rlim_t kLimit = 20000;  // above the small set's one part, below a large part
  Outcome run = run_qorva(dir_, {"--scan", "capture.txt", "-Y"}, {.file_size = kLimit});
  expect_failure(run);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Write error"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("'small.bin', 1 parts: found 001."), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("'large.bin'"), std::string::npos) << run.output;
  EXPECT_EQ(file_names(), (std::vector<std::string>{"capture.txt", "large.p01", "small.qvl"}));
  EXPECT_EQ(fs::file_size(dir_ / "large.p01"), kLimit);
}

// The corrector rewrites the index info while lines are still missing. When
// the disk cannot take the longer new one, the old one stays in force: the
// report can be made again, and the correction applied once there is room.
TEST_F(Faults, IndexInfoThatTheDiskCannotTakeLeavesTheOldOne) {
  encode(3000, 20);
  lose_first_data_lines(part(2), 3);  // lines 20 to 22, one run of missing lines
  ASSERT_EQ(run_qorva(dir_, {"data.p01", "-Y"}).status, 11);
  const std::string whole_run = "02\r\n000 001 002 FFF\r\n";
  std::string report = read_file("data.err");
  ASSERT_NE(report.find(whole_run), std::string::npos) << report;

  // The sender is asked for the middle line only: filling it splits the run
  // in two, so the new index info is 8 bytes longer.
  report.replace(report.find(whole_run), whole_run.size(), "02\r\n001 FFF\r\n");
  report.replace(report.find("CRC "), 8, "________");
  write_file(dir_ / "data.err", report);
  ASSERT_EQ(engine::crc_file((dir_ / "data.err").c_str(), "QORVA error", "00\n", 0), 0);
  restore_original();
  Outcome sender = run_qorva(dir_, {"data.err", "-Y"});
  ASSERT_EQ(sender.status, 0) << sender.output;
  fs::remove(dir_ / "data.bin");

  const auto size = static_cast<rlim_t>(fs::file_size(dir_ / "data.qmf"));
  Outcome run = run_qorva(dir_, {"data.cor", "-Y"}, {.file_size = size});
  expect_failure(run);
  EXPECT_NE(run.output.find("Write error"), std::string::npos) << run.output;
  EXPECT_EQ(fs::file_size(dir_ / "data.qmf"), size);

  ASSERT_EQ(run_qorva(dir_, {"data.qmf", "-Y"}).status, 0) << "the old index info is gone";
  EXPECT_NE(read_file("data.err").find(whole_run), std::string::npos) << read_file("data.err");
  EXPECT_EQ(run_qorva(dir_, {"data.cor", "-Y"}).status, 16);
  EXPECT_NE(read_file("data.err").find("02\r\n000 002 FFF\r\n"), std::string::npos) << read_file("data.err");
}

// A link of any kind under the name of an output: the name gets a file of
// its own, and whatever the link points to stays as it was.
TEST_F(Faults, LinksUnderOutputNamesKeepTheirTargets) {
  const fs::path elsewhere = dir_ / "elsewhere";
  struct Output {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> args;
    int status;
  };
  auto lost_line = [this] {
    encode(3000, 20);
    lose_first_data_lines(part(2));
  };
  const Output outputs[] = {
      {"data.qvl", [this] { write_file(dir_ / "data.bin", random_bytes(500)); }, {"data.bin", "-Y"}, 0},
      {"data.p02", [this] { write_file(dir_ / "data.bin", random_bytes(3000)); }, {"data.bin", "-Y", "-S", "20"}, 0},
      {"data.bin", [this] { encode(3000, 20); }, {"data.p01", "-Y"}, 0},
      {"data.err", lost_line, {"data.p01", "-Y"}, 11},
      {"data.cor", [this] { leave_error_report(); }, {"data.err", "-Y"}, 0},
  };
  struct Link {
    const char* kind;
    std::function<void(const fs::path&)> plant;
  };
  const Link links[] = {
      {"symbolic link", [&](const fs::path& at) { fs::create_symlink(elsewhere / "victim", at); }},
      {"dangling link", [&](const fs::path& at) { fs::create_symlink(elsewhere / "absent", at); }},
      {"hard link", [&](const fs::path& at) { fs::create_hard_link(elsewhere / "victim", at); }},
      {"link to a device", [](const fs::path& at) { fs::create_symlink("/dev/full", at); }},
  };
  for (const Output& output : outputs) {
    for (const Link& link : links) {
      SCOPED_TRACE(std::string(output.name) + " is a " + link.kind);
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
      fs::create_directory(elsewhere);
      write_file(elsewhere / "victim", "precious");
      output.prepare();
      const fs::path at = dir_ / output.name;
      fs::remove(at);
      link.plant(at);
      Outcome run = run_qorva(dir_, output.args);
      EXPECT_EQ(run.status, output.status) << run.output;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(fs::hard_link_count(at), 1u);
      EXPECT_EQ(read_file("elsewhere/victim"), "precious");
      EXPECT_EQ(fs::hard_link_count(elsewhere / "victim"), 1u);
      EXPECT_FALSE(fs::exists(elsewhere / "absent"));
    }
  }
}

// A run of the engine in a child process of the test, held the first time
// it prints `hold_at` until the test lets it go on.
class HeldRun {
 public:
  HeldRun(const fs::path& dir, const std::string& name, const char* hold_at) {
    if (pipe(to_test_) != 0 || pipe(to_run_) != 0) return;
    pid_ = fork();
    if (pid_ != 0) return;
    bool held = false;
    std::string output;
    int result = 255;
    try {
      result = run_in_process(dir, name, output, [&](std::string_view text) {
        if (held || text.find(hold_at) == std::string_view::npos) return;
        held = true;
        char go;
        if (write(to_test_[1], "h", 1) != 1 || read(to_run_[0], &go, 1) != 1) _exit(254);
      });
    } catch (const std::exception&) {
    }
    _exit(result);
  }

  // Whether it has reached hold_at (false when it ended first).
  bool held() const {
    pollfd ready{to_test_[0], POLLIN, 0};
    char word;
    return pid_ > 0 && poll(&ready, 1, 30000) == 1 && read(to_test_[0], &word, 1) == 1;
  }

  // Lets it go on; its result.
  int finish() {
    if (pid_ <= 0 || write(to_run_[1], "g", 1) != 1) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A run the test did not finish ends at once: it finds its pipe closed.
  ~HeldRun() {
    for (int fd : {to_test_[0], to_test_[1], to_run_[0], to_run_[1]})
      if (fd >= 0) close(fd);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int to_test_[2] = {-1, -1};
  int to_run_[2] = {-1, -1};
};

// Two decodes of one set at the same time: the second has looked for a
// metafile and found none when the first creates it. The metafile is
// created exclusively, so the second stops with result 19, and so does a
// third that finds the first one's metafile, which holds no index info yet.
// The first completes.
TEST_F(Faults, OfTwoDecodesAtTheSameTimeTheSecondStops) {
  encode(20000, 138);
  HeldRun second(dir_, "data.p01", "Decoding...");  // after the look for a metafile
  ASSERT_TRUE(second.held());
  HeldRun first(dir_, "data.p01", "decoding...");  // the first status row: the metafile exists
  ASSERT_TRUE(first.held());
  ASSERT_TRUE(fs::exists(dir_ / "data.qmf"));

  EXPECT_EQ(second.finish(), 19);
  Outcome third = run_qorva(dir_, {"data.p01", "-Y"});
  EXPECT_EQ(third.status, 19) << third.output;
  EXPECT_EQ(third.output, "\aMetafile 'data.qmf' already exists.\n");

  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(read_file("data.bin"), original_);
  EXPECT_FALSE(fs::exists(dir_ / "data.qmf"));
}

TEST_F(Faults, ReadOnlyDirectoryStopsEveryWriter) {
  leave_error_report();
  write_file(dir_ / "other.bin", original_);
  // Only the directory is read-only: the files in it may be written.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
    fs::permissions(entry.path(), fs::perms::others_write, fs::perm_options::add);
  fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Each would create a new file: parts, a metafile, correction files.
  for (const char* name : {"other.bin", "data.p01", "data.err"}) {
    SCOPED_TRACE(name);
    expect_failure(run_qorva(dir_, {name, "-Y"}, {.unprivileged = true}));
  }
  EXPECT_FALSE(fs::exists(dir_ / "data.qmf"));
}

// Verifying a checksum only reads: a report or correction file kept
// read-only (mode 444) is used like any other.
TEST_F(Faults, ReadOnlyReportAndCorrectionFileAreUsed) {
  encode(3000, 20);
  lose_first_data_lines(part(2));
  ASSERT_EQ(run_qorva(dir_, {"data.p01", "-Y"}).status, 11);
  restore_original();
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(dir_ / "data.qmf", fs::perms::others_write, fs::perm_options::add);
  fs::permissions(dir_ / "data.err", read_only);
  Outcome report = run_qorva(dir_, {"data.err", "-Y"}, {.unprivileged = true});
  EXPECT_EQ(report.status, 0) << report.output;
  fs::remove(dir_ / "data.bin");
  fs::permissions(dir_ / "data.cor", read_only);
  Outcome correction = run_qorva(dir_, {"data.cor", "-Y"}, {.unprivileged = true});
  EXPECT_EQ(correction.status, 0) << correction.output;
  std::ifstream decoded(dir_ / "data.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(decoded), std::istreambuf_iterator<char>()), original_);
}

TEST_F(Faults, PartFileThatIsADirectoryStopsTheDecode) {
  for (int which : {1, 2}) {
    SCOPED_TRACE("part " + std::to_string(which));
    encode(20000, 138);
    fs::remove(dir_ / part(which));
    fs::create_directory(dir_ / part(which));
    Outcome run = run_qorva(dir_, {"data.p01", "-Y"});
    expect_failure(run);
    EXPECT_NE(run.output.find(part(which)), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(dir_ / "data.qmf"));
    EXPECT_FALSE(fs::exists(dir_ / "data.bin"));
    fs::remove(dir_ / part(which));
  }
}

// In-process, so that part 2 can vanish right after the decoder has begun
// part 1, when the set has already been found complete.
TEST_F(Faults, PartFileVanishingBetweenPartsStopsTheDecode) {
  encode(20000, 138);
  std::string output;
  bool vanished = false;
  int result = run_in_process(dir_, "data.p01", output, [&](std::string_view text) {
    if (!vanished && text.find("decoding...") != std::string_view::npos) vanished = fs::remove(dir_ / part(2));
  });

  EXPECT_TRUE(vanished);
  EXPECT_EQ(result, 2);
  EXPECT_NE(output.find("'data.p02': Not found"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir_ / "data.qmf"));
  EXPECT_FALSE(fs::exists(dir_ / "data.bin"));
}

}  // namespace
