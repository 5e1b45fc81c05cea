// The repair loop on the largest file the format allows (8094720 bytes,
// 255 parts of 512 lines) with every tenth line missing at the receiver:
// writing the correction set for its error report, and applying the set to
// the metafile until the original file is whole again.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>

#include "engine/code.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/metafile.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSplit = 512;
constexpr std::uint32_t kLines = 255 * kSplit;
constexpr std::uint32_t kEvery = 10;  // one line in ten is missing
constexpr std::int64_t kMissingBytes = kLines / kEvery * 62;

// A scratch directory, made current, holding the original big.bin, the
// receiver's metafile as big.qmf.keep and its report big.err.
class Receiver {
 public:
  Receiver() {
    char pattern[] = "/tmp/bench_correct_XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::current_path(dir_);
    std::mt19937 rng(3);
    std::string bytes(kLines * 62, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::ofstream("big.bin", std::ios::binary) << bytes;

    auto index = std::make_unique<engine::m_index>();
    index->clear();
    std::strcpy(index->filename, "big.bin");
    std::strcpy(index->full_name, "big.bin");
    index->length = static_cast<std::uint32_t>(bytes.size());
    index->splitsize = kSplit;
    for (std::uint32_t g = 0; g < kLines; g += kEvery) {
      index->set_missing(g);
      bytes.replace(g * 62, 62, 62, '\0');
      ++index->lines_left;
    }
    std::ofstream("big.qmf.keep", std::ios::binary) << bytes;
    std::FILE* meta = std::fopen("big.qmf.keep", "r+b");
    engine::write_index(meta, *index, 0);
    std::fclose(meta);
    engine::w_index_err(*index, 1);
  }
  ~Receiver() {
    fs::current_path("/");
    fs::remove_all(dir_);
  }

 private:
  std::string dir_;
};

Receiver& receiver() {
  static Receiver scratch;
  return scratch;
}

// One engine call, the way the console makes it.
bool run(std::initializer_list<const char*> rows) {
  engine::argcc = 1;
  for (const char* row : rows) std::strcpy(engine::argvv[engine::argcc++], row);
  return engine::pippo().ok;
}

void quiet() {
  engine::Host host;
  host.write = [](std::string_view) {};
  engine::set_host(host);
}

void BM_WriteCorrectionSet(benchmark::State& state) {
  quiet();
  receiver();
  for (auto _ : state)
    if (!run({"big.err", "-Y"})) state.SkipWithError("writing the correction set failed");
  state.SetBytesProcessed(state.iterations() * kMissingBytes);
  engine::reset();
}

void BM_ApplyCorrectionSet(benchmark::State& state) {
  quiet();
  receiver();
  if (!run({"big.err", "-Y"})) state.SkipWithError("writing the correction set failed");
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file("big.qmf.keep", "big.qmf", fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    if (!run({"big.cor", "-Y"})) state.SkipWithError("applying the correction set failed");
  }
  state.SetBytesProcessed(state.iterations() * kMissingBytes);
  engine::reset();
}

BENCHMARK(BM_WriteCorrectionSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyCorrectionSet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
