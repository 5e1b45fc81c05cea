// Decoding the largest set the format allows (255 parts of 512 lines,
// 8094720 bytes) by the qorva command, beside uudecode on the same file
// uuencoded; and the line rebuilder on a line it repairs and on one it
// cannot. Needs build/qorva and uuencode/uudecode (sharutils).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/code.h"
#include "engine/decoder.h"
#include "engine/format.h"
#include "engine/rebuild.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestFile = 255 * 512 * 62;

// Runs a program with its output thrown away; its exit status.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch directory, made current, holding big.bin encoded as big.p01 to
// big.pff and uuencoded as big.uue; big.bin itself is removed.
struct LargestSet {
  LargestSet() {
    char pattern[] = "/tmp/bench_decode_XXXXXX";
    dir = mkdtemp(pattern);
    fs::current_path(dir);
    std::mt19937 rng(1);
    std::string bytes(kLargestFile, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::ofstream("big.bin", std::ios::binary) << bytes;
    ok = run({QORVA_BIN, "big.bin", "-Y", "-S", "512"}) == 0 &&
         std::system("uuencode big.bin big.bin > big.uue") == 0;
    fs::remove("big.bin");
  }
  ~LargestSet() { fs::remove_all(dir); }
  std::string dir;
  bool ok = false;
};

LargestSet& largest_set() {
  static LargestSet set;
  return set;
}

void decode_by_process(benchmark::State& state, std::vector<std::string> command) {
  if (!largest_set().ok) {
    state.SkipWithError("could not prepare the set (qorva, uuencode)");
    return;
  }
  for (auto _ : state) {
    if (run(command) != 0) state.SkipWithError("decoding failed");
    state.PauseTiming();
    fs::remove("big.bin");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargestFile));
}

void BM_QorvaDecodesLargestSet(benchmark::State& state) {
  decode_by_process(state, {QORVA_BIN, "big.p01"});
}

void BM_UudecodeSameFile(benchmark::State& state) {
  decode_by_process(state, {"uudecode", "-o", "big.bin", "big.uue"});
}

// A data line whose only fault sits at position 0, the last place the
// search reaches; with a second fault no candidate passes.
std::string damaged_line(int faults) {
  unsigned char bytes[engine::kLineBytes];
  for (int i = 0; i < engine::kLineBytes; ++i) bytes[i] = static_cast<unsigned char>(i * 37);
  char line[engine::kLineBuffer];
  engine::encode_data_line(line, bytes, 100);
  std::string text = std::string(line) + "\n";
  text[0] = text[0] == '#' ? '$' : '#';
  if (faults > 1) text[40] = text[40] == '#' ? '$' : '#';
  return text;
}

void rebuild_line(benchmark::State& state, int faults, int expected) {
  const std::string damaged = damaged_line(faults);
  char line[engine::kLineBuffer];
  for (auto _ : state) {
    std::memcpy(line, damaged.c_str(), damaged.size() + 1);
    if (engine::rebuild(line, engine::kRebuildData) != expected) state.SkipWithError("wrong result");
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_RebuildRepairable(benchmark::State& state) { rebuild_line(state, 1, 1); }
void BM_RebuildUnrepairable(benchmark::State& state) { rebuild_line(state, 2, 0); }

BENCHMARK(BM_QorvaDecodesLargestSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UudecodeSameFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildRepairable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildUnrepairable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
