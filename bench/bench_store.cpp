// A receiving station's whole mailbox store in one command: 20,000 message
// files in ten numbered subdirectories, 40 sets of 100 KB to 1.1 MB (parts
// of 5850 bytes, one message each) among ordinary mail, about 150 MB. Times
// qorva --scan STORE -Y (finding, writing and decoding every set) beside cat
// of the same files to /dev/null, alternating, and gives each run's peak
// resident memory. At the end the ratio of the medians and the peak are
// printed beside their targets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The parts of the sets count toward this total, and make() fills the remainder with ordinary
// mail.
constexpr int kMessages = 20000;
constexpr int kSets = 40;
constexpr double kTimeTarget = 1.5;     // scan / cat
constexpr long kMemoryTargetKiB = 16 * 1024;

struct Run {
  double seconds;
  // Linux gives ru_maxrss in KiB, so it is compared with kMemoryTargetKiB unconverted.
  long peak_rss_kib;
};

// Runs args as a child process with dir as its working directory. The clock covers the fork, the
// exec and the wait for the child's end; stderr stays connected, so error messages still show.
Run run(const fs::path& dir, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (chdir(dir.c_str()) != 0 || null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null pointer at the end of the array. The pointers borrow the strings in
    // args, which must stay unchanged until the exec.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. exit() here would run the static destructors in the child,
    // and ~Store would remove the tree the parent is still using.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone; getrusage with RUSAGE_CHILDREN would give the
  // largest peak of all children so far.
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, usage.ru_maxrss};
}

std::string random_bytes(std::size_t size, std::mt19937& rng) {
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Owns the temporary tree: store is only read by the timed commands, out is where they run and
// leave their files.
struct Store {
  fs::path root, store, out;
  std::vector<std::string> files;  // in name order, as the scan reads them

  Store() {
    char pattern[] = "/tmp/bench_store_XXXXXX";
    root = mkdtemp(pattern);
    store = root / "store";
    out = root / "out";
    fs::create_directories(out);
    // Made by a child of its own: a process forked from this one starts
    // with the pages this one holds, and they would count in its peak.
    const pid_t maker = fork();
    if (maker == 0) {
      make();
      _exit(0);
    }
    // The listing below needs the finished tree, so the maker must have ended first.
    waitpid(maker, nullptr, 0);
    for (const auto& entry : fs::recursive_directory_iterator(store))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
  }
  ~Store() { fs::remove_all(root); }

  // Runs in the forked maker, so only what it writes to disk reaches the parent; a member set here
  // would be lost.
  void make() const {
    const fs::path send = root / "send";
    fs::create_directories(send);
    std::mt19937 rng(20);
    std::vector<std::string> messages;
    for (int s = 0; s < kSets; ++s) {
      const std::string name = "set" + std::to_string(s) + ".bin";
      // Sizes run from 100000 bytes (s = 0) to 1075000 (s = 39). The temporary stream closes at
      // the end of the statement, so the file is complete before the encoder starts.
      std::ofstream(send / name, std::ios::binary) << random_bytes(100000 + 25000 * s, rng);
      run(send, {QORVA_BIN, name, "-SB", "5850", "-Y"});
    }
    for (const auto& entry : fs::directory_iterator(send))
      if (entry.path().extension() != ".bin")
        messages.push_back("From: QQ0QQQ\r\nTo: QSPLIT @ITA\r\nSubject: " + entry.path().filename().string() +
                           "\r\n\r\n" + read_file(entry.path()) + "73 de QQ0QQQ\r\n");
    const char* words[] = {"packet", "radio", "mailbox", "bulletin", "antenna", "the", "and", "of", "qso", "band"};
    for (int n = 0; static_cast<int>(messages.size()) < kMessages; ++n) {
      std::string text = "From: QQ1AB\r\nTo: ALL @EU\r\nSubject: news " + std::to_string(n) + "\r\n\r\n";
      // 80 to 279 lines of 3 to 12 words each.
      for (int line = 80 + static_cast<int>(rng() % 200); line > 0; --line) {
        for (int word = 3 + static_cast<int>(rng() % 10); word > 0; --word) text += std::string(words[rng() % 10]) + " ";
        text += "\r\n";
      }
      messages.push_back(text);
    }
    // Scatters the parts of each set among the directories and the ordinary mail.
    std::shuffle(messages.begin(), messages.end(), rng);
    for (int i = 0; i < kMessages; ++i) {
      // Message 12345 becomes mail5/m_112345.mes. Adding 100000 keeps the numbers at six digits,
      // so name order within a directory is also number order.
      const fs::path dir = store / ("mail" + std::to_string(i % 10));
      fs::create_directories(dir);
      std::ofstream(dir / ("m_" + std::to_string(100000 + i) + ".mes"), std::ios::binary)
          << messages[static_cast<std::size_t>(i)];
    }
    fs::remove_all(send);
  }
};

const Store& store() {
  static const Store s;
  return s;
}

// Collects every run across the repetitions, including those the library makes to settle its
// iteration count; main takes its medians from here.
std::map<std::string, std::vector<double>> seconds_of;
std::map<std::string, long> peak_of;

void time_runs(benchmark::State& state, const std::string& name, const std::vector<std::string>& command) {
  const Store& s = store();
  long peak = 0;
  for (auto _ : state) {
    const Run r = run(s.out, command);
    state.SetIterationTime(r.seconds);
    seconds_of[name].push_back(r.seconds);
    peak = std::max(peak, r.peak_rss_kib);
    // Empties out after the time is recorded, so each run starts in an empty directory and the
    // removal isn't counted.
    for (const auto& entry : fs::directory_iterator(s.out)) fs::remove_all(entry.path());
  }
  peak_of[name] = std::max(peak_of[name], peak);
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
}

void ScanStore(benchmark::State& state) {
  time_runs(state, "ScanStore", {QORVA_BIN, "--scan", store().store.string(), "-Y"});
}

// Passes all 20000 paths as arguments, about 1 MB in total; raising kMessages brings this closer
// to the system's limit for exec.
void CatStore(benchmark::State& state) {
  std::vector<std::string> command{"cat"};
  command.insert(command.end(), store().files.begin(), store().files.end());
  time_runs(state, "CatStore", command);
}

// Takes a copy, so the recorded order survives the sort. v must not be empty; {3, 1, 2, 10} gives
// (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

// Manual time makes the library report the seconds run() measured, not the whole loop body with
// its cleanup.
BENCHMARK(ScanStore)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CatStore)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=9";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  // Placed ahead of the user's own flags, so that the same flag given on the command line is
  // parsed later and wins.
  args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  // A filter can leave either benchmark without runs; there is then no ratio, and median() must
  // not be called.
  if (seconds_of["ScanStore"].empty() || seconds_of["CatStore"].empty()) return 0;
  const double scan = median(seconds_of["ScanStore"]), cat = median(seconds_of["CatStore"]);
  std::printf("\nscan of the store / cat of its files: %.1f ms / %.1f ms = %.2f (target %.1f: %s)\n", scan * 1e3,
              cat * 1e3, scan / cat, kTimeTarget, scan / cat <= kTimeTarget ? "met" : "NOT MET");
  std::printf("scan's peak memory: %ld KiB (target under %ld KiB: %s)\n", peak_of["ScanStore"], kMemoryTargetKiB,
              peak_of["ScanStore"] < kMemoryTargetKiB ? "met" : "NOT MET");
}
