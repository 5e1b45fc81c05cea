// Whole processes side by side on the largest file a set can hold (255
// parts of 512 lines, 8094720 bytes) and on a common 10 KB file: qorva
// encoding and decoding beside uuencode and uudecode and beside io_floor
// (the same input and output work and nothing else), encoding again over the
// set it made (every part file exists), decoding sets with one or two faults
// in every data line (to /dev/null and to a terminal), and applying
// correction files for a tenth of the lines; and, on the largest set that can
// carry a tenth of its parts again as recovery parts (230 parts of 512
// lines and 23 recovery parts: parts and recovery parts are at most 256),
// encoding with them beside encoding without, and decoding with a tenth of
// the parts lost beside the clean decode. The rows of the one-fault
// decode sent to a terminal with cat give that run's floor. Each iteration
// times one process from fork to exit; the counters give its peak resident
// memory and its user and system CPU time. At the end the ratios of the
// medians are printed beside their targets.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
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
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBytes = 255 * 512 * 62;
constexpr std::size_t kSmallBytes = 10 * 1024;
constexpr int kRecoverySetParts = 230;
constexpr std::size_t kRecoverySetBytes = kRecoverySetParts * 512 * 62;
constexpr const char* kRecoveryParts = "23";  // a tenth of them
constexpr int kLineChars = 69;

struct Run {
  double seconds;
  long peak_rss_kib;
  double user_ms, system_ms;
};

double milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

// Reads the terminal's side until the child has closed its own.
void drain(int master) {
  char buffer[1 << 16];
  while (read(master, buffer, sizeof buffer) > 0) {
  }
}

// Runs argv in dir with standard output going to out_file (or /dev/null),
// or to a terminal whose other side is read as fast as it comes: one of
// 80x25, as a user has one, or one that reports no size (a serial line),
// COLUMNS unset.
enum class Terminal { none, sized, sizeless };

Run run(const fs::path& dir, const std::vector<std::string>& args,
        const fs::path& out_file = "/dev/null", Terminal kind = Terminal::none) {
  const bool terminal = kind != Terminal::none;
  int master = -1, slave = -1;
  winsize size{};
  if (kind == Terminal::sized) {
    size.ws_row = 25;
    size.ws_col = 80;
  }
  if (terminal && openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  std::thread reader;
  if (terminal) reader = std::thread(drain, master);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int out = terminal ? slave : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    if (kind == Terminal::sizeless) unsetenv("COLUMNS");
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (terminal) close(slave);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (terminal) {
    reader.join();
    close(master);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "%s did not run\n", args[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss,
          milliseconds(usage.ru_utime), milliseconds(usage.ru_stime)};
}

// In pieces: a child's peak memory counts the bench's own at the fork, and
// memory once taken for a whole file would stay with the bench.
void write_random_file(const fs::path& path, std::size_t bytes) {
  std::mt19937_64 rng(bytes);
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> words(8192);
  for (std::size_t left = bytes; left > 0;) {
    for (auto& w : words) w = rng();
    const std::size_t piece = std::min(left, words.size() * 8);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(piece));
    left -= piece;
  }
}

bool is_data_line(const std::string& line) {
  return line.size() == kLineChars + 1 && line.compare(0, 7, " go_qv.") != 0 &&
         line.compare(0, 8, " stop_qv") != 0;
}

// Every data line of a part with `faults` characters changed, at different
// positions; or, with faults 0, every tenth data line left out.
void damage_part(const fs::path& from, const fs::path& to, int faults, std::mt19937& rng) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  int data_lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (is_data_line(line)) {
      if (faults == 0 && data_lines++ % 10 == 0) continue;
      std::vector<std::size_t> positions(kLineChars);
      for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
      std::shuffle(positions.begin(), positions.end(), rng);
      for (int f = 0; f < faults; ++f) {
        char& c = line[positions[f]];
        c = static_cast<char>(c == '#' ? '$' : '#');
      }
    }
    out << line << '\n';
  }
}

// The set as a receiving station captures it: every part in a mailbox
// message of its own, in the order they were sent.
void write_capture(const fs::path& parts, const fs::path& capture) {
  std::ofstream out(capture, std::ios::binary);
  for (int part = 1; part <= 255; ++part) {
    char name[16];
    std::snprintf(name, sizeof name, "big.p%02x", part);
    out << "From: QQ0QQQ @QQ0QQQ.ITA.EU\r\nTo: QSPLIT @ITA\r\nSubject: " << name << "\r\n\r\n"
        << std::ifstream(parts / name, std::ios::binary).rdbuf() << "\r\n73 de QQ0QQQ\r\n";
  }
}

void damage_set(const fs::path& from, const fs::path& to, int faults) {
  std::mt19937 rng(2 + faults);
  for (const auto& part : fs::directory_iterator(from))
    damage_part(part.path(), to / part.path().filename(), faults, rng);
}

// The files every benchmark works from, made once.
struct Fixture {
  fs::path root, source, small, uue, small_uue, parts, reencoded, one_fault, two_faults,
      corrections, capture, scratch;
  fs::path recovery_source, recovery_clean, recovery_lost;
  fs::path one_fault_rows;  // what the decode of one_fault writes to standard output
  std::string part_file_bytes;

  Fixture() {
    root = fs::temp_directory_path() / ("qorva-bench-" + std::to_string(getpid()));
    for (const char* sub : {"parts", "reencoded", "one", "two", "corrections", "capture", "scratch",
                            "recovery-clean", "recovery-lost"})
      fs::create_directories(root / sub);
    source = root / "big.bin";
    small = root / "small.bin";
    uue = root / "big.uue";
    small_uue = root / "small.uue";
    parts = root / "parts";
    reencoded = root / "reencoded";
    one_fault = root / "one";
    two_faults = root / "two";
    corrections = root / "corrections";
    capture = root / "capture";
    scratch = root / "scratch";
    write_random_file(source, kFileBytes);
    write_random_file(small, kSmallBytes);
    run(root, {"uuencode", "big.bin", "big.bin"}, uue);
    run(root, {"uuencode", "small.bin", "small.bin"}, small_uue);
    for (const fs::path& dir : {parts, reencoded}) run(dir, {QORVA_BIN, source.string(), "-Y", "-S", "512"});
    part_file_bytes = std::to_string(fs::file_size(parts / "big.p01"));
    damage_set(parts, one_fault, 1);
    damage_set(parts, two_faults, 2);
    one_fault_rows = root / "one-fault-rows.txt";
    run(one_fault, {QORVA_BIN, "big.p01", "-Y"}, one_fault_rows);
    fs::remove(one_fault / "big.bin");
    make_corrections();
    write_capture(parts, capture / "capture.txt");
    make_recovery_sets();
  }

  // The 230 parts alone, and the set with its 23 recovery parts and every
  // tenth part lost.
  void make_recovery_sets() {
    recovery_source = root / "rec.bin";
    recovery_clean = root / "recovery-clean";
    recovery_lost = root / "recovery-lost";
    write_random_file(recovery_source, kRecoverySetBytes);
    run(recovery_clean, {QORVA_BIN, recovery_source.string(), "-Y", "-S", "512"});
    run(recovery_lost, {QORVA_BIN, recovery_source.string(), "-Y", "-S", "512", "--recovery", kRecoveryParts});
    for (int part = 1; part <= kRecoverySetParts; part += 10) {
      char name[16];
      std::snprintf(name, sizeof name, "rec.p%02x", part);
      fs::remove(recovery_lost / name);
    }
  }
  ~Fixture() { fs::remove_all(root); }

  // The receiver's metafile (kept as big.qmf.keep) for a set that lost
  // every tenth data line, and the correction files the sender wrote for
  // its report.
  void make_corrections() {
    damage_set(parts, corrections, 0);
    run(corrections, {QORVA_BIN, "big.p01", "-Y"});
    run(corrections, {QORVA_BIN, "big.err", source.string(), "-Y"});
    for (const auto& entry : fs::directory_iterator(corrections))
      if (entry.path().extension().string().rfind(".p", 0) == 0) fs::remove(entry.path());
    fs::rename(corrections / "big.qmf", corrections / "big.qmf.keep");
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

using Command = std::vector<std::string>;

// One process per iteration, run in a folder of the fixture; what it wrote
// there is removed after each run, outside the timing.
struct Job {
  const char* name;
  fs::path Fixture::*dir;
  Command (*command)(const Fixture&);
  const char* output;       // the file standard output goes to, or null
  const char* kept_prefix;  // extensions of the files the folder keeps, or ""
  Terminal terminal = Terminal::none;  // or standard output a terminal
  void (*prepare)(const fs::path& dir) = nullptr;  // before each run, untimed
  const char* also_kept = "";  // a second kept_prefix
};

Command encode_big(const Fixture& f) { return {QORVA_BIN, f.source.string(), "-Y", "-S", "512"}; }
Command decode_set(const Fixture&) { return {QORVA_BIN, "big.p01", "-Y"}; }
Command encode_recovery_set(const Fixture& f) { return {QORVA_BIN, f.recovery_source.string(), "-Y", "-S", "512"}; }
Command decode_recovery_set(const Fixture&) { return {QORVA_BIN, "rec", "-Y"}; }

void fresh_metafile(const fs::path& dir) {
  fs::copy_file(dir / "big.qmf.keep", dir / "big.qmf", fs::copy_options::overwrite_existing);
}

const Job kJobs[] = {
    {"EncodeQorva", &Fixture::scratch, encode_big, nullptr, ""},
    {"EncodeQorvaOverItsSet", &Fixture::reencoded, encode_big, nullptr, ".p"},
    {"EncodeUuencode", &Fixture::scratch,
     [](const Fixture& f) -> Command { return {"uuencode", f.source.string(), "big.bin"}; },
     "big.uue", ""},
    {"EncodeFloor", &Fixture::scratch,
     [](const Fixture& f) -> Command {
       return {IO_FLOOR_BIN, "encode", f.source.string(), "big", "255", f.part_file_bytes};
     },
     nullptr, ""},
    {"DecodeQorva", &Fixture::parts, decode_set, nullptr, ".p"},
    {"DecodeUudecode", &Fixture::scratch,
     [](const Fixture& f) -> Command { return {"uudecode", "-o", "big.bin", f.uue.string()}; },
     nullptr, ""},
    {"DecodeFloor", &Fixture::parts,
     [](const Fixture&) -> Command { return {IO_FLOOR_BIN, "decode", "big", "255", "big.bin"}; },
     nullptr, ".p"},
    {"EncodeSmallQorva", &Fixture::scratch,
     [](const Fixture& f) -> Command { return {QORVA_BIN, f.small.string(), "-Y"}; }, nullptr,
     ""},
    {"EncodeSmallUuencode", &Fixture::scratch,
     [](const Fixture& f) -> Command { return {"uuencode", f.small.string(), "small.bin"}; },
     "small.uue", ""},
    {"DecodeQorvaOneFaultPerLine", &Fixture::one_fault, decode_set, nullptr, ".p"},
    {"DecodeQorvaTwoFaultsPerLine", &Fixture::two_faults, decode_set, nullptr, ".p"},
    {"DecodeQorvaOneFaultPerLineTerminal", &Fixture::one_fault, decode_set, nullptr, ".p", Terminal::sized},
    {"DecodeQorvaOneFaultPerLineSizelessTerminal", &Fixture::one_fault, decode_set, nullptr, ".p",
     Terminal::sizeless},
    {"TerminalFloorCat", &Fixture::scratch,
     [](const Fixture& f) -> Command { return {"cat", f.one_fault_rows.string()}; }, nullptr, "",
     Terminal::sized},
    {"ApplyCorrectionsQorva", &Fixture::corrections,
     [](const Fixture&) -> Command { return {QORVA_BIN, "big.cor", "-Y"}; }, nullptr, ".c", Terminal::none,
     fresh_metafile},
    // Writes the 255 part files it finds, then decodes them.
    {"ScanQorvaCapture", &Fixture::capture,
     [](const Fixture&) -> Command { return {QORVA_BIN, "--scan", "capture.txt", "-Y"}; }, nullptr,
     ".txt"},
    {"EncodeQorvaRecoverySetPlain", &Fixture::scratch, encode_recovery_set, nullptr, ""},
    {"EncodeQorvaRecoverySetWithRecovery", &Fixture::scratch,
     [](const Fixture& f) -> Command {
       Command command = encode_recovery_set(f);
       command.insert(command.end(), {"--recovery", kRecoveryParts});
       return command;
     },
     nullptr, ""},
    {"DecodeQorvaRecoverySetClean", &Fixture::recovery_clean, decode_recovery_set, nullptr, ".p"},
    {"DecodeQorvaRecoverySetTenthLost", &Fixture::recovery_lost, decode_recovery_set, nullptr, ".p", Terminal::none,
     nullptr, ".q"},
};

bool kept(const fs::path& file, const Job& job) {
  const std::string ext = file.extension().string();
  for (const std::string prefix : {job.kept_prefix, job.also_kept})
    if (!prefix.empty() && ext.rfind(prefix, 0) == 0) return true;
  return ext == ".keep";
}

void remove_output(const fs::path& dir, const Job& job) {
  for (const auto& entry : fs::directory_iterator(dir))
    if (!kept(entry.path(), job)) fs::remove(entry.path());
}

// Every timed run of every job, for the ratios printed at the end.
std::map<std::string, std::vector<double>> seconds_of;
std::map<std::string, long> peak_of;

void time_job(benchmark::State& state, const Job& job) {
  const Fixture& f = fixture();
  const fs::path& dir = f.*job.dir;
  const fs::path output = job.output ? dir / job.output : fs::path("/dev/null");
  long peak = 0;
  double user_ms = 0, system_ms = 0;
  for (auto _ : state) {
    if (job.prepare) job.prepare(dir);
    const Run r = run(dir, job.command(f), output, job.terminal);
    state.SetIterationTime(r.seconds);
    seconds_of[job.name].push_back(r.seconds);
    peak = std::max(peak, r.peak_rss_kib);
    user_ms += r.user_ms;
    system_ms += r.system_ms;
    remove_output(dir, job);
  }
  peak_of[job.name] = std::max(peak_of[job.name], peak);
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
  state.counters["user_ms"] = user_ms / static_cast<double>(state.iterations());
  state.counters["system_ms"] = system_ms / static_cast<double>(state.iterations());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Ratio {
  const char* what;
  const char* run;
  const char* beside;
  double target;  // at most; 0 for a comparison without a target
};

const Ratio kRatios[] = {
    {"encode / uuencode", "EncodeQorva", "EncodeUuencode", 0.5},
    {"decode / uudecode", "DecodeQorva", "DecodeUudecode", 0.5},
    {"encode / its I/O floor", "EncodeQorva", "EncodeFloor", 1.4},
    {"decode / its I/O floor", "DecodeQorva", "DecodeFloor", 1.4},
    {"encode of 10 KB / uuencode", "EncodeSmallQorva", "EncodeSmallUuencode", 0.6},
    {"one fault per line / clean decode", "DecodeQorvaOneFaultPerLine", "DecodeQorva", 3},
    {"two faults per line / clean decode", "DecodeQorvaTwoFaultsPerLine", "DecodeQorva", 4},
    {"one fault, terminal / /dev/null", "DecodeQorvaOneFaultPerLineTerminal",
     "DecodeQorvaOneFaultPerLine", 1.5},
    {"one fault, terminal without a size / /dev/null", "DecodeQorvaOneFaultPerLineSizelessTerminal",
     "DecodeQorvaOneFaultPerLine", 1.5},
    {"its rows, cat to a terminal / /dev/null", "TerminalFloorCat", "DecodeQorvaOneFaultPerLine",
     0},
    {"applying corrections / clean decode", "ApplyCorrectionsQorva", "DecodeQorva", 1.0},
    {"encode over its set / fresh encode", "EncodeQorvaOverItsSet", "EncodeQorva", 0},
    {"scan of a capture / decode of its parts", "ScanQorvaCapture", "DecodeQorva", 1.2},
    {"10% recovery parts / plain encode", "EncodeQorvaRecoverySetWithRecovery", "EncodeQorvaRecoverySetPlain",
     1.5},
    {"10% parts lost, restored / clean decode", "DecodeQorvaRecoverySetTenthLost", "DecodeQorvaRecoverySetClean",
     2},
};

void print_ratios() {
  std::printf("\n%-38s %9s %9s %7s %7s\n", "ratio of medians", "run ms", "beside ms", "ratio",
              "target");
  for (const Ratio& r : kRatios) {
    if (seconds_of[r.run].empty() || seconds_of[r.beside].empty()) continue;
    const double a = median(seconds_of[r.run]), b = median(seconds_of[r.beside]);
    if (r.target == 0)
      std::printf("%-38s %9.2f %9.2f %7.2f\n", r.what, a * 1e3, b * 1e3, a / b);
    else
      std::printf("%-38s %9.2f %9.2f %7.2f %7.2f %s\n", r.what, a * 1e3, b * 1e3, a / b, r.target,
                  a / b <= r.target ? "met" : "NOT MET");
  }
  std::printf("\n%-38s %9s\n", "qorva run", "peak KiB");
  for (const auto& [name, peak] : peak_of)
    if (std::string(name).find("Qorva") != std::string::npos)
      std::printf("%-38s %9ld%s\n", name.c_str(), peak, peak < 4096 ? "" : "  NOT under 4 MiB");
}

}  // namespace

int main(int argc, char** argv) {
  // One run a repetition, the repetitions of all jobs in random order: the
  // runs compared alternate, and a change in the machine's load falls on all
  // of them. Flags given on the command line come later and win.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char interleaving[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
  int count = static_cast<int>(args.size());
  for (const Job& job : kJobs)
    benchmark::RegisterBenchmark(job.name, time_job, job)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
