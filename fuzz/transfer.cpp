/*
 * Plays a whole transfer through the engine in the work directory: encode a generated original,
 * spoil the parts, decode them and answer the resulting error report. Later steps work on files
 * that earlier ones left under fixed names, and the results are read into memory before
 * end_input() empties the directory. A step whose result code is not the expected one aborts at
 * once.
 */
#include "transfer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "support.h"

namespace fuzz {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kDecodeIncomplete = 11;
constexpr int kCorrectionWritten = 1;
constexpr std::time_t kOriginalTime = 1704067200;  // 2024-01-01 00:00:00 UTC

// Inside this unnamed namespace the two-argument fail hides the one in fuzz, so the call must be
// qualified.
[[noreturn]] void fail(const std::string& step, int result) {
  fuzz::fail("making the transfer failed at " + step + " (result " + std::to_string(result) + ")");
}

std::string original_bytes(std::size_t length) {
  std::string bytes(length, '\0');
  std::uint32_t state = 0x2545F491u;
  for (char& byte : bytes) {
    // Unsigned arithmetic wraps modulo 2^32, and the top byte is taken because the low bits of
    // such a generator repeat after short periods. The fixed start makes a short original a prefix
    // of a longer one.
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string hex_suffix(char letter, std::size_t n) {
  char name[16];
  // The number is in lower-case hexadecimal: 9 gives orig.p09, 10 gives orig.p0a and 16 gives
  // orig.p10.
  std::snprintf(name, sizeof name, "%s.%c%02zx", kBaseName, letter, n);
  return name;
}

// What a link does to a part: a mailbox header in front, every fifth data
// line from the third on lost, and one character of the second line changed
// (a fault the line rebuilder repairs).
std::string damage(const std::string& part) {
  std::string damaged = "From: QQ0QQQ\r\nSubject: orig.bin\r\n\r\n";
  int data_line = -1;
  std::size_t at = 0;
  while (at < part.size()) {
    std::size_t end = part.find(kLineEnd, at);
    end = end == std::string::npos ? part.size() : end + kLineEnd.size();
    std::string line = part.substr(at, end - at);
    at = end;
    // The stop line is tested before the damage and the go line after it, so both pass unchanged
    // and the first line after go is number 0. Of 20 data lines, 2, 7, 12 and 17 are dropped and 1
    // is altered.
    if (line.starts_with(" stop_qv")) data_line = -1;
    if (data_line >= 0) {
      if (data_line % 5 == 2) line.clear();
      // Switching between two characters guarantees a change whatever stood there; the line must
      // reach beyond index 10.
      if (data_line == 1) line[10] = line[10] == '!' ? '"' : '!';
      ++data_line;
    }
    if (line.starts_with(" go_qv.")) data_line = 0;
    damaged += line;
  }
  return damaged;
}

}  // namespace

std::string part_name(std::size_t number, std::size_t parts) {
  return parts == 1 ? std::string(kBaseName) + ".qvl" : hex_suffix('p', number);
}

void write_original(const std::string& bytes) {
  write_file(kOriginalName, bytes);
  const timespec times[2] = {{kOriginalTime, 0}, {kOriginalTime, 0}};
  if (utimensat(AT_FDCWD, kOriginalName, times, 0) != 0) fuzz::fail("cannot date the original file");
}

std::string correction_name(std::size_t n) {
  return n == 0 ? std::string(kBaseName) + ".cor" : hex_suffix('c', n);
}

std::string recovery_name(int number) { return hex_suffix('q', static_cast<std::size_t>(number)); }

std::vector<std::string> recovery_set(const TransferShape& shape, int count) {
  enter_work_dir();
  write_original(original_bytes(shape.length));
  const int parts = run_engine({kOriginalName, "-Y", "-S", std::to_string(shape.lines_per_part)}, count);
  if (parts < 1) fail("encoding with recovery parts", parts);
  std::vector<std::string> files;
  // Parts come first and recovery parts after them; make_seeds.cpp picks entries by that order.
  for (int p = 1; p <= parts; ++p) files.push_back(read_file(part_name(p, parts)));
  for (int r = 1; r <= count; ++r) files.push_back(read_file(recovery_name(r)));
  end_input();
  return files;
}

Transfer make_transfer(const TransferShape& shape) {
  enter_work_dir();
  Transfer t;
  t.original = original_bytes(shape.length);
  write_original(t.original);

  int parts = run_engine({kOriginalName, "-Y", "-S", std::to_string(shape.lines_per_part)});
  if (parts < 1) fail("encoding", parts);
  for (int p = 1; p <= parts; ++p) {
    t.part_names.push_back(part_name(p, parts));
    t.parts.push_back(read_file(t.part_names.back()));
    t.damaged.push_back(damage(t.parts.back()));
    // The damaged text replaces the encoder's file, so the decode below meets it and not the
    // intact part.
    write_file(t.part_names.back(), t.damaged.back());
  }

  int decoded = run_engine({t.part_names.front(), "-Y"});
  if (decoded != kDecodeIncomplete) fail("decoding the damaged parts", decoded);
  t.metafile = read_file(std::string(kBaseName) + ".qmf");
  t.report = read_file(std::string(kBaseName) + ".err");
  if (t.metafile.empty() || t.report.empty()) fail("decoding: no metafile or error report", decoded);

  int corrected = run_engine({std::string(kBaseName) + ".err", "-Y", "-S", std::to_string(shape.correction_lines)});
  if (corrected != kCorrectionWritten) fail("answering the error report", corrected);
  // The number of correction files is not known here, so names are tried from orig.cor on until
  // one reads as empty, which is what a missing file gives.
  for (std::size_t n = 0;; ++n) {
    std::string file = read_file(correction_name(n));
    if (file.empty()) break;
    t.corrections.push_back(file);
  }
  if (t.corrections.empty()) fail("answering the error report: no correction file", corrected);
  end_input();
  return t;
}

}  // namespace fuzz
