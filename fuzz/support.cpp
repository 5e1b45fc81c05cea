/*
 * Puts a fuzz input through one cycle: enter_work_dir() changes into a private directory and notes
 * the state to compare with, the harness writes files and runs the engine there, and end_input()
 * checks what was left, empties the directory and changes back. The directory record and the list
 * of planted links are function-local statics that carry this state from call to call. Checks that
 * look at the engine's output files, such as expect_decode_state(), must therefore run before
 * end_input(). A failed check aborts the process, so nothing is restored after it.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/command.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/metafile.h"

namespace fs = std::filesystem;

namespace fuzz {
namespace {

constexpr const char* kWorkName = "work";
constexpr const char* kVictimsName = "victims";  // beside the work directory: what planted links point to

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

// POSIX open() returns the lowest unused descriptor, so opening and closing one shows where the
// next would land. If that is 3 at entry and the engine leaves 3 open, the next call gives 4 and
// end_input() sees the difference.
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
  // fail() does not return, so this lambda and the next have no return statement and need the
  // written return type; without it they would be deduced as void.
  host.read_key = []() -> int { fail("the engine asked a question although -Y was given"); };
  host.read_line = [](std::size_t) -> std::string {
    fail("the engine read a line although -Y was given");
  };
  host.exit = [](int code) { fail("the engine ended the program with exit code " + std::to_string(code)); };
  return host;
}

WorkDir make_work_dir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp() replaces the X's in place, so pattern must be
  // writable and holds the real name afterwards.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorva-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) fail("cannot make a temporary directory from " + pattern);
  static fs::path base = pattern;  // for the exit handler, which outlives a function-local WorkDir
  WorkDir dir{base, base / kWorkName, fs::current_path()};
  fs::create_directory(dir.work);
  // Exit handlers and static destructors run in reverse order of registration, so base, built
  // before this call, is still alive when the directory is removed. After fail() the directory
  // stays on disk, because abort() runs no exit handlers.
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

enum class LinkKind { symbolic, dangling, hard };

struct PlantedLink {
  std::string name;
  LinkKind kind;
  fs::path victim;  // the file outside the work directory it points to
};

std::vector<PlantedLink>& planted() {
  static std::vector<PlantedLink> links;
  return links;
}

std::string victim_text(const std::string& name) { return "not to be written: " + name; }
// Nothing here creates this path, so if it exists after a run, something wrote through the
// dangling link.
fs::path absent(const fs::path& victim) { return victim.string() + ".absent"; }

// Aborts when a write went through a planted link: its victim changed, or
// the target of a dangling one was created.
void check_planted_links() {
  for (const PlantedLink& link : planted()) {
    // An unreadable victim reads as empty and so fails too: deleting the victim is caught like
    // changing it.
    if (read_file(link.victim.string()) != victim_text(link.name))
      fail("written through a link planted under " + link.name);
    if (fs::exists(absent(link.victim))) fail("created through a dangling link planted under " + link.name);
  }
  planted().clear();
}

}  // namespace

void fail(const std::string& what) {
  std::fprintf(stderr, "\nfuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The last element takes all that remains, further separators included, so there is at least one
// element even for empty input. With a limit of 2, three joined files a, b and c give a, then b
// and c with the separator still between them. The views point into input and are valid only as
// long as its bytes.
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
  // A stream that failed to open or to write stays failed, so this one check after the flush
  // covers every step.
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

// The first kind moves on by one with each call: two names get symbolic and dangling links, then
// dangling and hard, then hard and symbolic. The names must still be free in the work directory,
// since creating a link over an existing entry throws.
void plant_links(std::initializer_list<std::string_view> names) {
  static unsigned round = 0;
  const WorkDir& dir = work_dir();
  fs::create_directories(dir.base / kVictimsName);
  unsigned turn = round++;
  for (std::string_view view : names) {
    const std::string name(view);
    const fs::path victim = dir.base / kVictimsName / name;
    const fs::path at = dir.work / name;
    // Needed for a dangling link too, as check_planted_links() compares the victim's text whatever
    // the kind. It comes before the linking because a hard link needs an existing file.
    write_file(victim.string(), victim_text(name));
    const auto kind = static_cast<LinkKind>(turn++ % 3);
    if (kind == LinkKind::symbolic) fs::create_symlink(victim, at);
    if (kind == LinkKind::dangling) fs::create_symlink(absent(victim), at);
    if (kind == LinkKind::hard) fs::create_hard_link(victim, at);
    planted().push_back({name, kind, victim});
  }
}

bool still_planted(std::string_view name) {
  for (const PlantedLink& link : planted()) {
    if (link.name != name) continue;
    const fs::path at = work_dir().work / link.name;
    std::error_code error;
    // A hard link has no type of its own to test, so identity decides: a new file put in its place
    // is no longer the same file as the victim. symlink_status() below looks at the link itself,
    // so a dangling one counts as well.
    if (link.kind == LinkKind::hard) return fs::equivalent(at, link.victim, error);
    return fs::is_symlink(fs::symlink_status(at, error));
  }
  return false;
}

void expect_decode_state(int result) {
  constexpr int kComplete = 0, kIncomplete = 11;
  constexpr int kFailures[] = {2, 3, 4, 5, 8, 9};
  bool metafile = false;
  for (const auto& entry : fs::directory_iterator(".")) metafile = metafile || entry.path().extension() == ".qmf";
  bool failed = false;
  for (int failure : kFailures) failed = failed || result == failure;
  if ((result == kComplete || failed) && metafile) fail("decode result " + std::to_string(result) + " left a metafile");
  if (result == kIncomplete && !metafile) fail("an incomplete decode left no metafile");
}

void end_input() {
  WorkDir& dir = work_dir();
  check_planted_links();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.base)) {
    const fs::path name = entry.path().filename();
    if (name != kWorkName && name != kVictimsName)
      fail("written outside the current directory: " + entry.path().string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.work)) {
    // The type test comes first because file_size() throws on a link whose target is absent.
    if (entry.is_regular_file() && entry.file_size() > kLargestFile)
      fail("a file larger than the largest set: " + entry.path().filename().string() + ", " +
           std::to_string(entry.file_size()) + " bytes");
    // remove_all() deletes a symbolic link and not what it points to, so the victims stay.
    fs::remove_all(entry.path());
  }
  // Compared only after the directory iterators above are destroyed, as they hold descriptors
  // while they live.
  if (lowest_free_fd() != dir.free_fd_at_entry) fail("a file descriptor was left open");
  fs::current_path(dir.home);
}

void expect_disk_use_within(std::size_t input_size) {
  // Every header may claim its 512 lines, each of which the error report
  // lists in a few bytes: a few dozen bytes of output per byte received,
  // plus the blocks each small file takes.
  constexpr std::uintmax_t kPerByte = 64, kAnyway = 1 << 20;
  std::uintmax_t used = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(work_dir().work)) {
    // lstat() measures a symbolic link itself and not its victim, and counting blocks rather than
    // length charges a sparse file only for what it takes.
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0) used += static_cast<std::uintmax_t>(info.st_blocks) * 512;
  }
  // For 1000 received bytes the limit is 1048576 + 64000 = 1112576 bytes.
  if (used > kAnyway + kPerByte * input_size)
    fail("disk use of " + std::to_string(used) + " bytes for " + std::to_string(input_size) + " received");
}

engine::EncodeResult engine_result(std::initializer_list<std::string_view> args, int recovery_parts) {
  engine::reset();
  engine::set_host(quiet_host());
  // Row 0 is the program name, as in argv. The copies end in a null, which a string_view need not,
  // and the pointers are taken only once texts has stopped growing, since growth may move the
  // strings.
  std::vector<std::string> texts{"qorva"};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<const char*> rows;
  for (const std::string& text : texts) rows.push_back(text.c_str());
  engine::Command command = engine::read_arguments(static_cast<int>(rows.size()), rows.data());
  command.recovery_parts = recovery_parts;
  return engine::run_command(command);
}

int run_engine(std::initializer_list<std::string_view> args, int recovery_parts) {
  return engine_result(args, recovery_parts).code;
}

}  // namespace fuzz
