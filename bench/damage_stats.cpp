// What damage of the kinds links and mail programs do becomes at the
// receiving station: per kind, how many damaged lines were repaired right,
// reported missing, or taken wrong.
//
// Data lines go the whole way: random sets of 255 parts of 512 lines are
// encoded by qorva, every data line is damaged, qorva decodes them, and
// where it writes an error report the sender's correction files are made
// and applied; the file that comes out is held against the original, line
// by line. Header and stop lines are judged one by one by the rule the
// decoder takes them by (as it stands, or its one repair that is a header
// of the set or a stop line), on random frame lines.
//
//   damage_stats [--lines N] [--jobs J] [--kinds a,b,...]
//
// N damaged lines of each kind and line type (default 10,000,000); J jobs
// at a time (default: the processors); the kinds by name (default all).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/code.h"
#include "engine/format.h"
#include "engine/line_check.h"
#include "engine/metafile.h"
#include "engine/set_header.h"

namespace fs = std::filesystem;

namespace {

constexpr int kParts = 255;
constexpr int kLinesPerPart = 512;
constexpr long kSetBytes = static_cast<long>(kParts) * kLinesPerPart * engine::kLineBytes;
constexpr int kLineChars = engine::kLineChars;

// A kind of damage: line is the framed line (69 characters, no line end);
// index counts the lines damaged so far, so that positions go round the
// whole line. What comes back may hold line ends (a line split in two).
// The line after it is given for a kind that joins the two.
struct Kind {
  const char* name;
  std::function<std::string(const std::string& line, const std::string& next, std::uint64_t index,
                            std::mt19937& rng)>
      damage;
  bool joins = false;  // the line after it is part of the damage
};

char other_code_char(char c, std::mt19937& rng) {
  for (;;) {
    const char d = static_cast<char>(engine::code[rng() % engine::kCodeSize]);
    if (d != c) return d;
  }
}

std::string changed(std::string line, int count, std::mt19937& rng) {
  std::vector<int> at(kLineChars);
  for (int i = 0; i < kLineChars; ++i) at[i] = i;
  std::shuffle(at.begin(), at.end(), rng);
  for (int i = 0; i < count; ++i) line[at[i]] = other_code_char(line[at[i]], rng);
  return line;
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"changed", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937& rng) {
         std::string d = l;
         d[i % kLineChars] = other_code_char(d[i % kLineChars], rng);
         return d;
       }},
      {"lost", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937&) {
         return std::string(l).erase(i % kLineChars, 1);
       }},
      {"doubled", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937&) {
         return std::string(l).insert(i % kLineChars, 1, l[i % kLineChars]);
       }},
      {"inserted", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937& rng) {
         return std::string(l).insert(i % (kLineChars + 1), 1,
                                      static_cast<char>(engine::code[rng() % engine::kCodeSize]));
       }},
      {"bit 7 flipped", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937&) {
         std::string d = l;
         d[i % kLineChars] ^= 0x40;
         return d;
       }},
      {"bit 8 flipped", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937&) {
         std::string d = l;
         d[i % kLineChars] ^= '\x80';
         return d;
       }},
      {"two changed",
       [](const std::string& l, const std::string&, std::uint64_t, std::mt19937& rng) { return changed(l, 2, rng); }},
      {"three changed",
       [](const std::string& l, const std::string&, std::uint64_t, std::mt19937& rng) { return changed(l, 3, rng); }},
      {"split in two", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937&) {
         const std::size_t at = 1 + i % (kLineChars - 1);
         return l.substr(0, at) + "\r\n" + l.substr(at);
       }},
      {"joined with the next",
       [](const std::string& l, const std::string& next, std::uint64_t, std::mt19937&) { return l + next; },
       true},
      {"trailing blanks", [](const std::string& l, const std::string&, std::uint64_t i, std::mt19937& rng) {
         std::string d = l;
         for (std::uint64_t n = 1 + i % 8; n > 0; --n) d += rng() % 4 ? ' ' : '\t';
         return d;
       }},
  };
  return all;
}

struct Counts {
  std::uint64_t damaged = 0, right = 0, missing = 0, wrong = 0;
  // Data lines only: sets whose correction loop ended with the original,
  // and those that ended with a success message and another file.
  std::uint64_t sets = 0, loops_restored = 0, success_but_wrong = 0;
  void add(const Counts& o) {
    damaged += o.damaged, right += o.right, missing += o.missing, wrong += o.wrong;
    sets += o.sets, loops_restored += o.loops_restored, success_but_wrong += o.success_but_wrong;
  }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(bytes.size()));
}

// qorva with these arguments in dir, its output thrown away; its exit status.
int qorva(const fs::path& dir, const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(QORVA_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QORVA_BIN, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of a part file, without their CR LF.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// One set through the decoder and, where it reports lines missing, the
// correction loop; every data line damaged by kind.
class data_run {
 public:
  data_run(const Kind& kind, const fs::path& dir, std::uint32_t seed) : kind_(kind), dir_(dir), rng_(seed) {}

  Counts run_set() {
    Counts counts;
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "sender");
    fs::create_directories(dir_ / "receiver");
    std::string original(kSetBytes, '\0');
    for (char& b : original) b = static_cast<char>(rng_());
    write_file(dir_ / "sender/s.bin", original);
    if (qorva(dir_ / "sender", {"s.bin", "-S", "512", "-Y"}) != 0) fail("encode");
    std::vector<bool> damaged(kParts * kLinesPerPart, false);
    for (int part = 1; part <= kParts; ++part) damage_part(part, damaged, counts);
    ++counts.sets;

    const int decoded = qorva(dir_ / "receiver", {"s.p01", "-Y"});
    if (decoded == 0) {
      classify(original, read_file(dir_ / "receiver/s.bin"), nullptr, damaged, counts);
      counts.loops_restored += read_file(dir_ / "receiver/s.bin") == original;
      counts.success_but_wrong += read_file(dir_ / "receiver/s.bin") != original;
      return counts;
    }
    if (decoded != 11) fail("decode");
    const std::string meta = read_file(dir_ / "receiver/s.qmf");
    engine::m_index index{};
    std::FILE* file = std::fopen((dir_ / "receiver/s.qmf").c_str(), "rb");
    if (!file || engine::read_index(file, index) != 0) fail("index info");
    std::fclose(file);
    classify(original, meta.substr(0, kSetBytes), &index, damaged, counts);

    fs::copy(dir_ / "receiver/s.err", dir_ / "sender/s.err");
    // Correction files as large as they come: a set may lack every line.
    if (qorva(dir_ / "sender", {"s.err", "-SB", "50000", "-Y"}) != 0) fail("correction files");
    for (const auto& entry : fs::directory_iterator(dir_ / "sender"))
      if (entry.path().extension().string().substr(0, 2) == ".c")
        fs::copy(entry.path(), dir_ / "receiver" / entry.path().filename());
    const int corrected = qorva(dir_ / "receiver", {"s.cor", "-Y"});
    const bool same = fs::exists(dir_ / "receiver/s.bin") && read_file(dir_ / "receiver/s.bin") == original;
    counts.loops_restored += corrected == 0 && same;
    counts.success_but_wrong += corrected == 0 && !same;
    return counts;
  }

 private:
  [[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "damage_stats: %s failed in %s\n", what, dir_.c_str());
    std::exit(1);
  }

  void damage_part(int part, std::vector<bool>& damaged, Counts& counts) {
    const std::string name = "s.p" + std::string(1, "0123456789abcdef"[part / 16]) + "0123456789abcdef"[part % 16];
    const std::vector<std::string> lines = lines_of(read_file(dir_ / "sender" / name));
    std::string out;
    // Row 0 is the header, then the data lines and the stop line.
    const std::size_t stop = lines.size() - 1;
    out += lines[0] + "\r\n";
    for (std::size_t row = 1; row < stop; ++row) {
      const bool pair = kind_.joins && row + 1 < stop;
      out += kind_.damage(lines[row], pair ? lines[row + 1] : "", index_++, rng_) + "\r\n";
      for (std::size_t r = row; r <= row + pair; ++r) {
        damaged[(part - 1) * kLinesPerPart + (r - 1)] = true;
        ++counts.damaged;
      }
      row += pair;
    }
    out += lines[stop] + "\r\n";
    write_file(dir_ / "receiver" / name, out);
  }

  // Each damaged line of what came out: missing in the index info, or its
  // 62 bytes the original's or not.
  static void classify(const std::string& original, const std::string& got, const engine::m_index* index,
                       const std::vector<bool>& damaged, Counts& counts) {
    for (std::uint32_t g = 0; g < damaged.size(); ++g) {
      if (!damaged[g]) continue;
      if (index && index->missing(g)) {
        ++counts.missing;
      } else if (got.compare(g * engine::kLineBytes, engine::kLineBytes, original, g * engine::kLineBytes,
                             engine::kLineBytes) == 0) {
        ++counts.right;
      } else {
        ++counts.wrong;
      }
    }
  }

  const Kind& kind_;
  fs::path dir_;
  std::mt19937 rng_;
  std::uint64_t index_ = 0;
};

Counts data_lines(const Kind& kind, const fs::path& dir, std::uint64_t wanted, std::uint32_t seed) {
  data_run run(kind, dir, seed);
  Counts counts;
  while (counts.damaged < wanted) counts.add(run.run_set());
  fs::remove_all(dir);
  return counts;
}

// The pieces the decoder's line reader would make of text: at most 80
// characters, CR, LF and CR LF ending a line; each trimmed.
std::vector<std::string> read_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size() || text[i] == '\r' || text[i] == '\n';
    if (!end) piece += text[i];
    if (end || piece.size() == static_cast<std::size_t>(engine::kReadWidth)) {
      if (!piece.empty() || (end && i < text.size())) pieces.push_back(piece);
      piece.clear();
      if (end && i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
    }
  }
  return pieces;
}

// Random frame lines, each damaged by kind and judged as the decoder
// judges the header of part 1 (the set not yet known) or a stop line: the
// first piece that is taken is the line.
Counts frame_lines(const Kind& kind, bool header, std::uint64_t wanted, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Counts counts;
  const engine::set_reference unknown;
  const auto fits = [&](const char* candidate) {
    return header ? engine::header_fits(candidate, unknown, 1) : engine::is_canonical_stop(candidate);
  };
  char line[engine::kLineBuffer + 1];
  for (std::uint64_t i = 0; counts.damaged < wanted; ++i) {
    if (header) {
      char name[16];
      std::snprintf(name, sizeof name, "F%06u.%c%c%c", static_cast<unsigned>(rng() % 1000000),
                    'A' + static_cast<char>(rng() % 26), 'A' + static_cast<char>(rng() % 26),
                    'A' + static_cast<char>(rng() % 26));
      // A set the encoder could have made: its length fills its parts.
      const int parts = 1 + static_cast<int>(rng() % engine::kMaxParts);
      int n = 1 + static_cast<int>(rng() % engine::kMaxLines);
      const long room = static_cast<long>(n) * engine::kLineBytes;
      const long length = (parts - 1) * room + 1 + static_cast<long>(rng() % room);
      if (parts == 1) n = static_cast<int>((length + engine::kLineBytes - 1) / engine::kLineBytes);
      const int part = 1 + static_cast<int>(rng() % parts);
      engine::format_header_line(line, part, parts, name, length, engine::lines_in_part(part, parts, length, n), n);
    } else {
      char name[16];
      std::snprintf(name, sizeof name, "F%06u.P%02X", static_cast<unsigned>(rng() % 1000000),
                    1 + static_cast<unsigned>(rng() % 255));
      engine::format_stop_line(line, name, 1 + static_cast<int>(rng() % 255), static_cast<std::uint32_t>(rng()));
    }
    const std::string sent(line);
    // What follows it: a part's first data line, or the end of a message.
    std::string next = "/EX";
    if (header) {
      unsigned char bytes[engine::kLineBytes];
      for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
      engine::encode_data_line(line, bytes, 0);
      next = line;
    }
    ++counts.damaged;
    bool taken = false;
    for (const std::string& piece : read_pieces(kind.damage(sent, next, i, rng))) {
      char text[engine::kLineBuffer + 1] = {};
      std::memcpy(text, piece.data(), std::min(piece.size(), sizeof text - 2));
      engine::trim_received_line(text);
      if (!engine::take_frame_line(text, header ? engine::kRebuildHeader : engine::kRebuildStop, fits)) continue;
      taken = true;
      ++(std::string(text) == sent + "\n" ? counts.right : counts.wrong);
      break;
    }
    counts.missing += !taken;
  }
  return counts;
}

struct Job {
  std::string kind;
  std::string lines;  // "data", "header", "stop"
  Counts counts;
};

void print_table(const std::vector<Job>& jobs) {
  std::printf("\n| damage | lines | damaged | repaired right | reported missing | taken wrong | sets | loop ended with the original | success, wrong file |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const Job& j : jobs) {
    const Counts& c = j.counts;
    std::printf("| %s | %s | %llu | %llu | %llu | %llu |", j.kind.c_str(), j.lines.c_str(),
                static_cast<unsigned long long>(c.damaged), static_cast<unsigned long long>(c.right),
                static_cast<unsigned long long>(c.missing), static_cast<unsigned long long>(c.wrong));
    if (j.lines == "data")
      std::printf(" %llu | %llu | %llu |\n", static_cast<unsigned long long>(c.sets),
                  static_cast<unsigned long long>(c.loops_restored), static_cast<unsigned long long>(c.success_but_wrong));
    else
      std::printf(" | | |\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t wanted = 10'000'000;
  unsigned jobs_at_once = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lines" && i + 1 < argc) {
      wanted = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--jobs" && i + 1 < argc) {
      jobs_at_once = static_cast<unsigned>(std::max(1L, std::strtol(argv[++i], nullptr, 10)));
    } else if (arg == "--kinds" && i + 1 < argc) {
      std::stringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, ',');) chosen.push_back(name);
    } else {
      std::fprintf(stderr, "usage: damage_stats [--lines N] [--jobs J] [--kinds a,b,...]\n");
      return 2;
    }
  }
  std::vector<Job> jobs;
  for (const Kind& kind : kinds()) {
    if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), kind.name) == chosen.end()) continue;
    for (const char* lines : {"data", "header", "stop"}) jobs.push_back({kind.name, lines, {}});
  }
  const fs::path root = fs::temp_directory_path() / ("damage_stats." + std::to_string(getpid()));
  std::atomic<std::size_t> next = 0;
  std::mutex print_lock;
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < jobs_at_once; ++w)
    workers.emplace_back([&] {
      for (std::size_t j; (j = next++) < jobs.size();) {
        Job& job = jobs[j];
        const Kind& kind = *std::find_if(kinds().begin(), kinds().end(),
                                         [&](const Kind& k) { return job.kind == k.name; });
        const auto seed = static_cast<std::uint32_t>(j * 7919 + 1);
        job.counts = job.lines == std::string("data")
                         ? data_lines(kind, root / std::to_string(j), wanted, seed)
                         : frame_lines(kind, job.lines == std::string("header"), wanted, seed);
        const std::lock_guard<std::mutex> lock(print_lock);
        std::fprintf(stderr, "done: %s, %s lines\n", job.kind.c_str(), job.lines.c_str());
      }
    });
  for (std::thread& w : workers) w.join();
  fs::remove_all(root);
  print_table(jobs);
  return 0;
}
