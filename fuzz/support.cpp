#include "support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/engine.h"
#include "engine/format.h"
#include "engine/metafile.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

constexpr const char* kWorkName = "work";

// No file the engine writes outgrows the metafile of the largest set: its
// data and an index info that lists every other line as missing.
constexpr std::uintmax_t kLargestIndexInfo = 12 + engine::kFilenameSize + engine::kFullNameSize + 10 +
                                             engine::kBitmapLines / 2 * 8 + 8;
constexpr std::uintmax_t kLargestFile = engine::kMaxFileLength + kLargestIndexInfo;

struct WorkDir {
  fs::path base;      // private to this process; holds only the work directory
  fs::path work;      // the engine's current directory during one input
  fs::path home;      // the current directory between inputs (libFuzzer's paths are relative to it)
  int free_fd_at_entry = -1;  // the lowest free descriptor when the input began
};

int lowest_free_fd() {
  int fd = open("/dev/null", O_RDONLY);
  close(fd);
  return fd;
}

engine::Host quiet_host() {
  const bool verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  engine::Host host;
  host.write = [verbose](std::string_view text) {
    if (verbose) std::fwrite(text.data(), 1, text.size(), stderr);
  };
  host.read_key = []() -> int { fail("the engine asked a question although -Y was given"); };
  host.read_line = [](std::size_t) -> std::string {
    fail("the engine read a line although -Y was given");
  };
  host.exit = [](int code) { fail("the engine ended the program with exit code " + std::to_string(code)); };
  return host;
}

WorkDir make_work_dir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorva-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("cannot make a temporary directory from " + pattern);
  static fs::path base = pattern;  // for the exit handler, which outlives a function-local WorkDir
  WorkDir dir{base, base / kWorkName, fs::current_path()};
  fs::create_directory(dir.work);
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  });
  return dir;
}

WorkDir& work_dir() {
  static WorkDir dir = make_work_dir();
  return dir;
}

}  // namespace

void fail(const std::string& what) {
  std::fprintf(stderr, "\nfuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::vector<std::string_view> split_files(std::string_view input, std::size_t max_files) {
  std::vector<std::string_view> files;
  while (files.size() + 1 < max_files) {
    std::size_t at = input.find(kSeparator);
    if (at == std::string_view::npos) break;
    files.push_back(input.substr(0, at));
    input.remove_prefix(at + kSeparator.size());
  }
  files.push_back(input);
  return files;
}

std::string join_files(const std::vector<std::string>& files) {
  std::string joined;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) joined += kSeparator;
    joined += files[i];
  }
  return joined;
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

void write_file(const std::string& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) fail("cannot write " + name);
}

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void enter_work_dir() {
  WorkDir& dir = work_dir();
  fs::current_path(dir.work);
  dir.free_fd_at_entry = lowest_free_fd();
  engine::set_host(quiet_host());
}

void end_input() {
  WorkDir& dir = work_dir();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.base)) {
    if (entry.path().filename() != kWorkName) fail("written outside the current directory: " + entry.path().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.work)) {
    if (entry.is_regular_file() && entry.file_size() > kLargestFile)
      fail("a file larger than the largest set: " + entry.path().filename().string() + ", " +
           std::to_string(entry.file_size()) + " bytes");
    fs::remove_all(entry.path());
  }
  if (lowest_free_fd() != dir.free_fd_at_entry) fail("a file descriptor was left open");
  fs::current_path(dir.home);
}

int run_engine(std::initializer_list<std::string_view> args) {
  engine::reset();
  engine::set_host(quiet_host());
  int row = 1;
  for (std::string_view arg : args) {
    std::size_t n = std::min(arg.size(), std::size_t(engine::kArgWidth - 1));
    std::memcpy(engine::argvv[row], arg.data(), n);
    engine::argvv[row][n] = '\0';
    ++row;
  }
  engine::argcc = row;
  return engine::pippo();
}

}  // namespace fuzz
