// The first listing of a directory of 30,000 names that are not 8.3 (every
// one needs an alias, and they share their first letters), as the menu and
// the browser make it: straight through the DOS names, and through a
// directory search.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/dosnames.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNames = 30000;

// A directory of kNames empty files named "long file name NNNNN.text",
// made once; each listing gets it under a new name, since aliases are kept
// per directory for the whole run.
class LongNames {
 public:
  LongNames() {
    char pattern[] = "/tmp/zoq_bench_XXXXXX";
    root_ = ::mkdtemp(pattern);
    dir_ = root_ / "d0";
    fs::create_directory(dir_);
    char name[64];
    for (int i = 0; i < kNames; ++i) {
      std::snprintf(name, sizeof name, "long file name %05d.text", i);
      std::ofstream(dir_ / name);
    }
  }
  ~LongNames() { fs::remove_all(root_); }

  // The directory under a name it has not had yet.
  const fs::path& fresh() {
    fs::path next = root_ / "d";
    next += std::to_string(++renames_);
    fs::rename(dir_, next);
    dir_ = next;
    return dir_;
  }

 private:
  fs::path root_, dir_;
  int renames_ = 0;
};

LongNames& names() {
  static LongNames n;
  return n;
}

void BM_FirstListing(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = names().fresh().string();
    state.ResumeTiming();
    benchmark::DoNotOptimize(platform::dosnames::list(dir));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_FirstListing)->Unit(benchmark::kMillisecond);

void BM_FirstSearch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path old = fs::current_path();
    fs::current_path(names().fresh());
    state.ResumeTiming();
    platform::ffblk entry;
    int found = 0;
    for (int done = platform::findfirst("*.*", &entry, platform::attr::kSearchAll); done == 0;
         done = platform::findnext(&entry))
      ++found;
    benchmark::DoNotOptimize(found);
    state.PauseTiming();
    fs::current_path(old);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_FirstSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
