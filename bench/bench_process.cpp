// Whole processes side by side on the largest file a set can hold (255
// parts of 512 lines, 8094720 bytes): qorva encoding and decoding it beside
// uuencode and uudecode, encoding it again over the set it made (every part
// file exists), and decoding the set with two faults in every data line. Each iteration times one process from fork to exit; the counters
// give its peak resident memory and its user and system CPU time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 255 * 512 * 62;
constexpr int kLineChars = 69;

struct Run {
  double seconds;
  long peak_rss_kib;
  double user_ms, system_ms;
};

double milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Runs argv in dir with standard output going to out_file (or /dev/null).
Run run(const fs::path& dir, const std::vector<std::string>& args,
        const fs::path& out_file = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "%s did not run\n", args[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
          milliseconds(usage.ru_utime), milliseconds(usage.ru_stime)};
}

void write_random_file(const fs::path& path) {
  std::mt19937_64 rng(8094720);
  std::vector<std::uint64_t> words(kFileBytes / 8);
  for (auto& w : words) w = rng();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()), kFileBytes);
}

// Two characters of every data line changed, at two different positions.
void damage_part(const fs::path& from, const fs::path& to, std::mt19937& rng) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const bool data = line.size() == kLineChars + 1 && line.compare(0, 7, " go_qv.") != 0 &&
                      line.compare(0, 8, " stop_qv") != 0;
    if (data) {
      const std::size_t first = rng() % kLineChars;
      const std::size_t second = (first + 1 + rng() % (kLineChars - 1)) % kLineChars;
      for (std::size_t at : {first, second})
        line[at] = static_cast<char>(line[at] == '#' ? '$' : '#');
    }
    out << line << '\n';
  }
}

// The files every benchmark works from, made once.
struct Fixture {
  fs::path root, source, uue, parts, reencoded, damaged, scratch;

  Fixture() {
    root = fs::temp_directory_path() / ("qorva-bench-" + std::to_string(getpid()));
    for (const char* sub : {"parts", "reencoded", "damaged", "scratch"}) fs::create_directories(root / sub);
    source = root / "big.bin";
    uue = root / "big.uue";
    parts = root / "parts";
    reencoded = root / "reencoded";
    damaged = root / "damaged";
    scratch = root / "scratch";
    write_random_file(source);
    run(root, {"uuencode", "big.bin", "big.bin"}, uue);
    for (const fs::path& dir : {parts, reencoded}) run(dir, {QORVA_BIN, source.string(), "-Y", "-S", "512"});
    std::mt19937 rng(2);
    for (const auto& part : fs::directory_iterator(parts))
      damage_part(part.path(), damaged / part.path().filename(), rng);
  }
  ~Fixture() { fs::remove_all(root); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// One process per iteration, run in a folder of the fixture; what it wrote
// there is removed after each run, outside the timing.
struct Job {
  const char* name;
  fs::path Fixture::*dir;
  std::vector<std::string> (*command)(const Fixture&);
  const char* output;       // the file standard output goes to, or null
  const char* kept_prefix;  // extensions of the files the folder keeps, or ""
};

using Command = std::vector<std::string>;

Command encode_qorva(const Fixture& f) { return {QORVA_BIN, f.source.string(), "-Y", "-S", "512"}; }

const Job kJobs[] = {
    {"EncodeQorva", &Fixture::scratch, encode_qorva, nullptr, ""},
    {"EncodeQorvaOverItsSet", &Fixture::reencoded, encode_qorva, nullptr, ".p"},
    {"EncodeUuencode", &Fixture::scratch,
     [](const Fixture& f) -> Command {
       return {"uuencode", f.source.string(), "big.bin"};
     },
     "big.uue", ""},
    {"DecodeQorva", &Fixture::parts,
     [](const Fixture&) -> Command {
       return {QORVA_BIN, "big.p01", "-Y"};
     },
     nullptr, ".p"},
    {"DecodeUudecode", &Fixture::scratch,
     [](const Fixture& f) -> Command {
       return {"uudecode", "-o", "big.bin", f.uue.string()};
     },
     nullptr, ""},
    {"DecodeQorvaTwoFaultsPerLine", &Fixture::damaged,
     [](const Fixture&) -> Command {
       return {QORVA_BIN, "big.p01", "-Y"};
     },
     nullptr, ".p"},
};

void remove_output(const fs::path& dir, const std::string& kept_prefix) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (kept_prefix.empty() || ext.rfind(kept_prefix, 0) != 0) fs::remove(entry.path());
  }
}

void time_job(benchmark::State& state, const Job& job) {
  const Fixture& f = fixture();
  const fs::path& dir = f.*job.dir;
  const fs::path output = job.output ? dir / job.output : fs::path("/dev/null");
  long peak = 0;
  double user_ms = 0, system_ms = 0;
  for (auto _ : state) {
    const Run r = run(dir, job.command(f), output);
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peak_rss_kib);
    user_ms += r.user_ms;
    system_ms += r.system_ms;
    remove_output(dir, job.kept_prefix);
  }
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
  state.counters["user_ms"] = user_ms / static_cast<double>(state.iterations());
  state.counters["system_ms"] = system_ms / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

}  // namespace

int main(int argc, char** argv) {
  for (const Job& job : kJobs)
    benchmark::RegisterBenchmark(job.name, time_job, job)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
