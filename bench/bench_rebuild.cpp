// The solving rebuild() beside the one-by-one rebuild_search(), and, with
// --differential=N, the two compared on N seeded damaged lines.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/code.h"
#include "engine/rebuild.h"
#include "tests/engine/random_lines.h"

namespace {

// Lines a rebuild cannot repair (two characters changed) cost the whole
// search: every position, every candidate.
std::vector<std::string> unrepairable_lines(bool frame) {
  // The fixed seed hands the solving and the searching rebuilder the same lines, so their times
  // differ only by method.
  std::mt19937 rng(17);
  std::vector<std::string> lines;
  while (lines.size() < 16) {
    std::string line = frame ? random_lines::header_line(rng) : random_lines::data_line(rng);
    // The two positions come from separate ranges, 0 to 29 and 30 to 59, so they can never
    // coincide. A character that was already '#' stays unchanged, which is one reason the line is
    // tested before it is kept.
    line[rng() % 30] = '#';
    line[30 + rng() % 30] = '#';
    // Only lines the search gives up on are kept; others are thrown away and the loop draws again
    // until it has 16.
    if (random_lines::run(engine::rebuild_search, line, frame).result == 0) lines.push_back(line);
  }
  return lines;
}

// One character changed at a random position of a data line.
std::vector<std::string> one_fault_lines() {
  std::mt19937 rng(19);
  std::vector<std::string> lines;
  for (int i = 0; i < 16; ++i) {
    std::string line = random_lines::data_line(rng);
    line[rng() % 67] = '#';
    lines.push_back(line);
  }
  return lines;
}

// The rebuilder is a template argument, so both run through the same loop and each instance calls
// its function directly.
template <int (*Rebuilder)(char*, int)>
void run_lines(benchmark::State& state, const std::vector<std::string>& lines, int flag) {
  std::size_t i = 0;
  for (auto _ : state) {
    char buffer[engine::kLineBuffer];
    std::strcpy(buffer, lines[i++ % lines.size()].c_str());
    benchmark::DoNotOptimize(Rebuilder(buffer, flag));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

template <int (*Rebuilder)(char*, int)>
void BM_UnrepairableDataLine(benchmark::State& state) {
  // The lines are made while the arguments are evaluated, before the timed loop starts, so the
  // search that filters them is not measured.
  run_lines<Rebuilder>(state, unrepairable_lines(false), engine::kRebuildData);
}

template <int (*Rebuilder)(char*, int)>
void BM_UnrepairableHeaderLine(benchmark::State& state) {
  run_lines<Rebuilder>(state, unrepairable_lines(true), engine::kRebuildHeader);
}

template <int (*Rebuilder)(char*, int)>
void BM_OneFaultDataLine(benchmark::State& state) {
  run_lines<Rebuilder>(state, one_fault_lines(), engine::kRebuildData);
}

BENCHMARK(BM_UnrepairableDataLine<engine::rebuild>)->Name("UnrepairableDataLine/solve");
BENCHMARK(BM_UnrepairableDataLine<engine::rebuild_search>)->Name("UnrepairableDataLine/search");
BENCHMARK(BM_UnrepairableHeaderLine<engine::rebuild>)->Name("UnrepairableHeaderLine/solve");
BENCHMARK(BM_UnrepairableHeaderLine<engine::rebuild_search>)->Name("UnrepairableHeaderLine/search");
BENCHMARK(BM_OneFaultDataLine<engine::rebuild>)->Name("OneFaultDataLine/solve");
BENCHMARK(BM_OneFaultDataLine<engine::rebuild_search>)->Name("OneFaultDataLine/search");

// Cases 0 .. lines - 1 of random_lines::damaged_line, shared out over
// threads (both rebuilders only read the shared tables).
int differential(std::uint32_t lines) {
  std::atomic<std::uint32_t> next{0}, repaired{0}, disagreements{0};
  auto worker = [&] {
    // The atomic increment claims a case, so no two threads take the same one and a slow case
    // holds up only its own thread. With lines = 3 the cases 0, 1 and 2 are handed out, and each
    // thread stops at the first number it draws from 3 up.
    for (std::uint32_t n; (n = next++) < lines;) {
      const random_lines::Case c = random_lines::damaged_line(n);
      const auto searched = random_lines::run(engine::rebuild_search, c.damaged, c.flag);
      // Both rebuilders get the same damaged line and flag, with the search's outcome as the
      // reference.
      if (random_lines::run(engine::rebuild, c.damaged, c.flag) != searched) {
        // Every disagreement is counted, but only the first ten are printed, whichever thread
        // finds them.
        if (disagreements++ < 10) std::printf("disagreement on case %u\n", n);
      }
      repaired += searched.result;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker);
  // The totals are read only after all workers have ended, so they are final.
  for (auto& t : threads) t.join();
  std::printf("%u damaged lines: %u repaired by both, %u disagreements\n", lines, repaired.load(),
              disagreements.load());
  // This becomes the exit status of the program, so a script can tell a disagreement from a full
  // match.
  return disagreements ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kFlag = "--differential=";
  // Looked for before the benchmark library starts, because a differential run replaces the
  // benchmarks. With --differential=1000 it compares cases 0 to 999; text that is not a number
  // reads as 0 and compares nothing.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0)
      return differential(
          static_cast<std::uint32_t>(std::strtoul(argv[i] + std::strlen(kFlag), nullptr, 10)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
