// The receiving station on the largest set the format allows (255 parts of
// 512 lines, 8094720 bytes): scanning a capture that holds every part as a
// mailbox message, which writes the 255 part files and decodes them, beside
// decoding the same set from its part files. Both run in this process,
// in folders of their own; what a run wrote is removed outside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/format.h"
#include "engine/scan.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLargestFile = 255 * 512 * 62;

void quiet_engine() {
  engine::Host host;
  host.write = [](std::string_view) {};
  engine::set_host(host);
  engine::noquery = 1;
}

int run_engine(const std::vector<std::string>& args) {
  engine::argcc = static_cast<int>(args.size()) + 1;
  for (std::size_t i = 0; i < args.size(); ++i)
    std::snprintf(engine::argvv[i + 1], engine::kArgWidth, "%s", args[i].c_str());
  return engine::pippo();
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// parts/ holds big.p01 to big.pff; scan/ holds capture.txt, every part in
// a mailbox message of its own, in the order they were sent.
struct Fixture {
  fs::path root;
  std::size_t capture_bytes = 0;
  bool ok = false;

  Fixture() {
    char pattern[] = "/tmp/bench_scan_XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "parts");
    fs::create_directories(root / "scan");
    quiet_engine();
    fs::current_path(root / "parts");
    std::mt19937_64 rng(8094720);
    std::vector<std::uint64_t> words(kLargestFile / 8);
    for (auto& w : words) w = rng();
    std::ofstream("big.bin", std::ios::binary).write(reinterpret_cast<const char*>(words.data()), kLargestFile);
    ok = run_engine({"big.bin", "-Y", "-S", "512"}) == 255;
    fs::remove("big.bin");
    std::ofstream capture(root / "scan/capture.txt", std::ios::binary);
    for (int part = 1; part <= 255; ++part) {
      const std::string name = engine::part_file_name("big", part, 255);
      capture << "From: QQ0QQQ @QQ0QQQ.ITA.EU\r\nTo: QSPLIT @ITA\r\nSubject: " << name << "\r\n\r\n"
              << read_file(name) << "\r\n73 de QQ0QQQ\r\n(" << part << ") QQ0QQQ BBS >\r\n";
    }
    capture.close();
    capture_bytes = fs::file_size(root / "scan/capture.txt");
  }
  ~Fixture() {
    fs::current_path("/");
    fs::remove_all(root);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Everything in dir but the files a run starts from. The file system is
// then let settle (its deferred work of the removal done, what was written
// on disk), so that no run pays for the one before.
void remove_output(const fs::path& dir, bool (*kept)(const fs::path&)) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (!kept(entry.path())) fs::remove(entry.path());
  sync();
  usleep(100000);
}

void BM_ScanCaptureOfLargestSet(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("could not encode the set");
  fs::current_path(f.root / "scan");
  for (auto _ : state) {
    if (engine::scan({"capture.txt"}) != 0) state.SkipWithError("the scan failed");
    state.PauseTiming();
    remove_output(f.root / "scan", [](const fs::path& p) { return p.filename() == "capture.txt"; });
    state.ResumeTiming();
  }
  state.counters["capture_MB"] = static_cast<double>(f.capture_bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.capture_bytes));
}

void BM_DecodeLargestSetFromPartFiles(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) return state.SkipWithError("could not encode the set");
  fs::current_path(f.root / "parts");
  for (auto _ : state) {
    if (run_engine({"big.p01", "-Y"}) != 0) state.SkipWithError("decoding failed");
    state.PauseTiming();
    remove_output(f.root / "parts", [](const fs::path& p) { return p.extension().string().rfind(".p", 0) == 0; });
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargestFile));
}

BENCHMARK(BM_ScanCaptureOfLargestSet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeLargestSetFromPartFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
