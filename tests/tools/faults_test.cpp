// The qorva command on a failing disk and on a hostile file system: a write
// that fails part-way, a read-only current directory, a part file that is a
// directory, a part file that disappears between two parts. Each must give a
// message, a failure status, and no output or metafile passed off as good.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTimedOut = -1;
constexpr auto kTimeLimit = std::chrono::seconds(30);
constexpr uid_t kNobody = 65534;

struct Limits {
  rlim_t file_size = RLIM_INFINITY;  // RLIMIT_FSIZE, with SIGXFSZ ignored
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
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing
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

Outcome run_qorva(const fs::path& dir, const std::vector<std::string>& args, const Limits& limits = {}) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) child(dir, args, limits, pipe_fds[1]);
  close(pipe_fds[1]);
  Outcome run;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(pipe_fds[0]);
      run.status = kTimedOut;
      return run;
    }
    char chunk[4096];
    ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n <= 0) break;
    run.output.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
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
    fs::remove(dir_ / "data.bin");
  }

  // Drops the first data line of a part file, as a link may.
  void lose_first_data_line(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t header_end = text.find("\r\n") + 2;
    text.erase(header_end, text.find("\r\n", header_end) + 2 - header_end);
    write_file(dir_ / name, text);
  }

  // An incomplete decode of a three-part set: leaves data.err (the metafile
  // is removed) and puts data.bin back, as the sender has it.
  void leave_error_report() {
    encode(3000, 20);
    lose_first_data_line(part(2));
    ASSERT_EQ(run_qorva(dir_, {"data.p01", "-Y"}).status, 11);
    fs::remove(dir_ / "data.qmf");
    write_file(dir_ / "data.bin", original_);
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

  // A metafile left behind must not pass for a sound one: the engine finds
  // no index info in it to make an error report from.
  void expect_no_sound_metafile() {
    if (!fs::exists(dir_ / "data.qmf")) return;
    Outcome run = run_qorva(dir_, {"data.qmf", "-Y"});
    EXPECT_NE(run.status, 0) << "a half-written metafile taken as sound:\n" << run.output;
  }

  fs::path dir_;
  std::string original_;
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

TEST_F(Faults, EncodingOntoAFullDeviceFails) {
  write_file(dir_ / "data.bin", random_bytes(500));  // one part, written only when it is closed
  fs::create_symlink("/dev/full", dir_ / "data.qvl");
  Outcome run = run_qorva(dir_, {"data.bin", "-Y"});
  expect_failure(run);
  EXPECT_NE(run.output.find("Write error"), std::string::npos) << run.output;
}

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
    if (c.line_lost) lose_first_data_line(part(2));
    Outcome run = run_qorva(dir_, {"data.p01", "-Y"}, {.file_size = c.limit});
    expect_failure(run);
    EXPECT_FALSE(fs::exists(dir_ / "data.bin"));
    expect_no_sound_metafile();
    fs::remove(dir_ / "data.qmf");
  }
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
  lose_first_data_line(part(2));
  ASSERT_EQ(run_qorva(dir_, {"data.p01", "-Y"}).status, 11);
  write_file(dir_ / "data.bin", original_);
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
  const fs::path previous = fs::current_path();
  const engine::Host previous_host = engine::host();
  fs::current_path(dir_);
  std::string output;
  bool vanished = false;
  engine::reset();
  engine::set_host({.write =
                        [&](std::string_view text) {
                          output += text;
                          if (!vanished && text.find("decoding...") != std::string_view::npos)
                            vanished = fs::remove(part(2));
                        },
                    .read_key = []() -> int { throw std::runtime_error("asked a question"); },
                    .read_line = [](std::size_t) -> std::string { throw std::runtime_error("read a line"); },
                    .exit = [](int code) { throw std::runtime_error("exit " + std::to_string(code)); }});
  std::snprintf(engine::argvv[1], engine::kArgWidth, "data.p01");
  std::snprintf(engine::argvv[2], engine::kArgWidth, "-Y");
  engine::argcc = 3;
  int result = engine::pippo();
  engine::set_host(previous_host);
  fs::current_path(previous);

  EXPECT_TRUE(vanished);
  EXPECT_EQ(result, 2);
  EXPECT_NE(output.find("'data.p02': Not found"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(dir_ / "data.qmf"));
  EXPECT_FALSE(fs::exists(dir_ / "data.bin"));
}

}  // namespace
