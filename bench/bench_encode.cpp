// Encoding speed: the largest file the format takes (8094720 bytes) into 255
// parts of 512 lines, in the library and as a whole qorva run beside
// uuencode on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/command.h"
#include "engine/engine.h"

namespace {

constexpr std::size_t kLargest = 255 * 512 * 62;

// A scratch directory, made the current one, holding the input file.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/bench_encode_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    std::mt19937 random(1);
    std::string bytes(kLargest, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream("input.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ~Scratch() {
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir_);
  }

  // Parts of an earlier run would be truncated, which costs the file system
  // more than writing them anew.
  void remove_parts() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename() != "input.bin") std::filesystem::remove(entry.path());
  }

 private:
  std::filesystem::path dir_;
};

void BM_EncodeInProcess(benchmark::State& state) {
  Scratch scratch;
  engine::Host quiet;
  quiet.write = [](std::string_view) {};
  engine::set_host(quiet);
  const char* rows[] = {"input.bin", "-S", "512", "-Y"};
  for (auto _ : state) {
    state.PauseTiming();
    scratch.remove_parts();
    state.ResumeTiming();
    engine::argcc = 1;
    for (const char* row : rows) std::strcpy(engine::argvv[engine::argcc++], row);
    const engine::EncodeResult result = engine::pippo();
    if (result.code != 255 || !result.ok) state.SkipWithError("encoding failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargest));
  engine::reset();
}
BENCHMARK(BM_EncodeInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole process on the same file, output into the scratch directory.
void time_command(benchmark::State& state, const char* command) {
  Scratch scratch;
  for (auto _ : state) {
    state.PauseTiming();
    scratch.remove_parts();
    state.ResumeTiming();
    if (std::system(command) != 0) state.SkipWithError(command);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargest));
}

void BM_QorvaCommand(benchmark::State& state) { time_command(state, QORVA_BIN " input.bin -S 512 -Y >/dev/null"); }
BENCHMARK(BM_QorvaCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: uuencode (sharutils) of the same file into one text file.
void BM_UuencodeCommand(benchmark::State& state) {
  if (std::system("command -v uuencode >/dev/null") != 0) {
    state.SkipWithError("uuencode not installed (sharutils)");
    return;
  }
  time_command(state, "uuencode input.bin input.bin >input.uue");
}
BENCHMARK(BM_UuencodeCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
