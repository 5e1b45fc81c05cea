#include "engine/encoder.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/crlf.h"
#include "engine/engine.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/isal.h"
#include "engine/output.h"
#include "engine/overwrite.h"
#include "engine/recovery.h"
#include "engine/run_state.h"
#include "engine/topbottom.h"
#include "engine/work_ahead.h"

namespace engine {

namespace {

constexpr char kProgressCell = '\xB2';
// Room for the largest part file with its texts; a larger one only costs a
// second write.
constexpr std::size_t kPartFileRoom = (kMaxLines + 2) * kDiskLine + 4096;
// The part being written and those encoded ahead: enough that threads woken
// late on a busy machine still have a part done before it is written.
constexpr int kPartsAhead = 8;

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }
std::int64_t whole_lines(std::int64_t bytes) { return ceil_div(bytes, kLineBytes) * kLineBytes; }
std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(value); }

bool is_error_report(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && strncasecmp(dot, ".err", 4) == 0;
}

// Everything one encoding run works with.
struct Job {
  const char* name = nullptr;       // of the input
  std::FILE* in = nullptr;
  struct stat input_file {};        // to recognise the input under a part's name
  std::int64_t length = 0;          // L
  std::uint32_t ftimestamp = 0;
  std::int64_t blocksize = 0;       // bytes per part after conversion
  int blocklines = 0;               // n
  int parts = 0;                    // P
  bool single = false;              // only one part was asked for
  bool progress_bar = true;
  int recovery_parts = 0;           // asked for
  std::string destname, hdrname;
  char go_buf[kTextSize + 1] = "";
  char stop_buf[kTextSize + 1] = "";
  // The part file's stream buffer (glibc takes no size without a buffer):
  // a whole part, which then costs one write. The input is read with
  // positioned reads, without its stream.
  std::unique_ptr<char[]> out_buffer{new char[kPartFileRoom]};  // not cleared: stdio fills it
};

// The data lines of one part, encoded ahead of their part file (on another
// thread: they depend on nothing but the input's bytes at the part's place).
struct encoded_part {
  // Not cleared: room that is not used costs no memory.
  std::unique_ptr<unsigned char[]> bytes{new unsigned char[kMaxBlocksize]};
  std::unique_ptr<char[]> text{new char[static_cast<std::size_t>(kMaxLines) * kDiskLine]};
  std::size_t lines = 0;
  bool read_failed = false;
};

void draw_progress(int part, int parts) {
  host().write(std::string(static_cast<std::size_t>(progress_cells(part, parts)), kProgressCell) + "\r");
}

void end_line(char* line) { std::memcpy(line + kLineChars, kLineEnd.data(), kLineEnd.size()); }

void put_line(std::FILE* out, char* line) {
  end_line(line);
  std::fwrite(line, 1, kDiskLine, out);
}

// The end text as the last line; a line feed inside it also ends a line in
// CR LF, as every line end of a text file does.
void put_end_text(std::FILE* out, std::string_view text) {
  common::put_crlf(text, [out](char c) { std::fputc(c, out); });
  std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), out);
}

// Bytes of the input in part `part`: the last of several parts holds the
// rest, in whole lines.
std::int64_t part_size(const Job& job, int part) {
  if (part < job.parts || job.parts == 1) return job.blocksize;
  const std::int64_t rest = job.length % job.blocksize;
  return whole_lines(rest ? rest : job.blocksize);
}

// The data lines of part `part`: at most part_bytes of the input from the
// part's place on. A byte beyond the end of the input counts as 0.
void encode_part(const Job& job, int part, encoded_part& into) {
  const std::size_t wanted = static_cast<std::size_t>(part_size(job, part));
  const off_t at = static_cast<off_t>(part - 1) * job.blocksize;
  std::size_t got = 0;
  into.read_failed = false;
  while (got < wanted) {
    const ssize_t n = pread(fileno(job.in), into.bytes.get() + got, wanted - got, at + static_cast<off_t>(got));
    if (n <= 0) {
      into.read_failed = n < 0;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  into.lines = static_cast<std::size_t>(ceil_div(static_cast<std::int64_t>(got), kLineBytes));
  std::memset(into.bytes.get() + got, 0, into.lines * kLineBytes - got);
  for (std::size_t curline = 0; curline < into.lines; ++curline) {
    char* line = into.text.get() + curline * kDiskLine;
    encode_data_line(line, into.bytes.get() + curline * kLineBytes, static_cast<int>(curline));
    end_line(line);
  }
}

bool is_input(const Job& job, const std::string& file_name) {
  struct stat existing;
  return stat(file_name.c_str(), &existing) == 0 && existing.st_dev == job.input_file.st_dev &&
         existing.st_ino == job.input_file.st_ino;
}

// Creates a part file, after the overwrite question; null (with its message
// printed) when it cannot be.
unique_output create_part(Job& job, const std::string& file_name) {
  // A name still free (the usual case) is not the input and asks nothing:
  // its file is made without a look first.
  unique_output out = open_output(file_name.c_str(), output_mode::exclusive);
  if (!out) {
    if (is_input(job, file_name)) {
      // Encoding name.p02 itself would write over it while it is being read.
      print("\a'%s' is the file being encoded. Break.\n", file_name.c_str());
      return nullptr;
    }
    out = open_asked_output(file_name);
  }
  if (!out) {
    print("\a\n'%s': Can't create. Break.\n", file_name.c_str());
    return nullptr;
  }
  std::setvbuf(out.get(), job.out_buffer.get(), _IOFBF, kPartFileRoom);
  return out;
}

// Closes a file written; false (with its message printed) when a write failed.
bool finish_file(unique_output& out) {
  bool failed = std::ferror(out.get()) != 0;
  failed |= close_output(out) != 0;
  if (failed) print("\n\aWrite error. Break.\n");
  return !failed;
}

// Writes part `part`; false (with its message printed) when it failed.
bool write_part(Job& job, int part, const encoded_part& data) {
  const std::string file_name = part_file_name(job.destname, part, job.parts);
  if (job.parts > 1 && job.progress_bar) draw_progress(part, job.parts);
  unique_output out = create_part(job, file_name);
  if (!out) return false;

  const std::int64_t part_bytes = part_size(job, part);
  top_bottom(out.get(), job.go_buf, job.hdrname.c_str(), part, job.parts);
  char line[kLineBuffer];
  format_header_line(line, part, job.parts, job.hdrname.c_str(), static_cast<long>(job.length),
                     static_cast<int>(ceil_div(part_bytes, kLineBytes)), job.blocklines);
  put_line(out.get(), line);
  std::fwrite(data.text.get(), 1, data.lines * kDiskLine, out.get());
  format_stop_line(line, to_upper(file_name).c_str(), job.parts, job.ftimestamp);
  put_line(out.get(), line);
  top_bottom(out.get(), job.stop_buf, job.hdrname.c_str(), part, job.parts);
  if (endstr) put_end_text(out.get(), *endstr);

  if (data.read_failed) {
    print("\a\n'%s': Read error. Break.\n", job.name);
    return false;
  }
  return finish_file(out);
}

// The recovery parts of the whole set, worked out while the parts are
// written; nothing when none are asked for.
std::unique_ptr<recovery_parts_ahead> start_recovery_parts(const Job& job) {
  if (job.recovery_parts <= 0 || job.single) return nullptr;
  recovery_header set;
  set.count = recovery_count(job.recovery_parts, job.parts);
  set.hdrname = job.hdrname;
  set.length = static_cast<long>(job.length);
  set.splitsize = job.blocklines;
  set.parts = job.parts;
  set.timestamp = job.ftimestamp;
  return std::make_unique<recovery_parts_ahead>(job.in, set);
}

// The recovery parts after the parts; false (with its message printed) when
// one cannot be written.
bool write_recovery_parts(Job& job, recovery_parts_ahead& recovery) {
  const std::vector<std::string> texts = recovery.get();
  if (texts.empty()) {
    print("\a\n'%s': Read error. Break.\n", job.name);
    return false;
  }
  for (int number = 1; number <= static_cast<int>(texts.size()); ++number) {
    unique_output out = create_part(job, recovery_file_name(job.destname, number));
    if (!out) return false;
    const std::string& text = texts[number - 1];
    std::fwrite(text.data(), 1, text.size(), out.get());
    if (endstr) put_end_text(out.get(), *endstr);
    if (!finish_file(out)) return false;
  }
  return true;
}

// Reads what every part needs from the open input; 0, or the result of an
// input that gives no parts (its message printed).
int prepare(Job& job, std::int32_t blocksize, const std::optional<std::string>& top_bottom) {
  const char* name = job.name;
  struct stat& info = job.input_file;
  if (fstat(fileno(job.in), &info) != 0 || !S_ISREG(info.st_mode)) {
    print("\a'%s' is not a file. Break.\n", name);
    return encode_result::cant_open;
  }
  if (top_bottom) read_tb(top_bottom->c_str(), job.go_buf, job.stop_buf);
  job.ftimestamp = get_filetime(job.in);
  job.length = info.st_size;

  if (job.length == 0) {
    print("\a'%s' is empty. Nothing to encode. Break.\n", name);
    return encode_result::failed;
  }
  if (blocksize < 0) {
    print("\aInvalid block size %ld. Break.\n", static_cast<long>(blocksize));
    return encode_result::failed;
  }
  path_parts path = split_path(name);
  job.destname = part_base_name(path.name);
  if (job.destname.empty()) {
    print("\a'%s': no name is left for the part files. Break.\n", name);
    return encode_result::failed;
  }
  job.hdrname = header_name(job.destname, part_extension(path.ext));
  return 0;
}

}  // namespace

std::int32_t blocksize_of_lines(std::int64_t lines) { return wrap32(lines * kLineBytes); }

std::int32_t blocksize_of_parts(std::int64_t parts) { return wrap32(parts + kPartsRequest); }

std::int32_t blocksize_of_file_bytes(std::int64_t bytes) {
  constexpr int kFrameLines = 2;
  return wrap32((bytes / kDiskLine - kFrameLines) * kLineBytes);
}

int progress_cells(int part, int parts) {
  constexpr int kTenths = kProgressCells * 10;  // shared out among the parts
  return kTenths / parts * part / 10;
}

std::int64_t part_blocksize(std::int32_t blocksize, std::int64_t length) {
  std::int64_t size = blocksize;
  if (size > kPartsRequest) size = ceil_div(ceil_div(length, kLineBytes), size - kPartsRequest) * kLineBytes;
  if (size == 0 || size > length) size = length;
  // Parts must hold whole lines, or a part asked for alone would start
  // elsewhere than the decoder expects it to.
  if (size < length) size = std::min(whole_lines(size), length);
  if (size > kMaxBlocksize) {
    size = kMaxBlocksize;
    print("Blocksize limited to 512 lines per file.\n");
  }
  return size;
}

int encode_file(const EncodeRequest& request, EncodeResult& figures) {
  const char* name = request.file.c_str();
  const std::int32_t blocksize = request.blocksize;
  const int _part = request._part;
  if (is_error_report(name))
    return make_correction_files(name, blocksize, request.searchbin ? request.searchbin->c_str() : nullptr, _part);

  Job job;  // before the input: its buffer must outlive the stream
  unique_file input(std::fopen(name, "rb"));
  if (!input) {
    print("\a'%s' not found. Break.\n", name);
    return encode_result::cant_open;
  }
  job.name = name;
  job.in = input.get();
  job.progress_bar = !request.statoSCELTA;
  job.recovery_parts = request.recovery_parts;
  if (int failure = prepare(job, blocksize, request.head_foot)) return failure;

  job.blocksize = part_blocksize(blocksize, job.length);
  job.blocklines = static_cast<int>(ceil_div(job.blocksize, kLineBytes));
  const std::int64_t parts = ceil_div(job.length, job.blocksize);
  if (parts > kMaxParts) {
    figures.parti = -1;
    figures.too_many_parts = {name, job.length, job.blocklines};
    return encode_result::too_many_parts;
  }
  job.parts = figures.parti = static_cast<int>(parts);

  if (_part < 0 || _part > job.parts) return encode_result::failed;
  job.single = _part != 0;
  // Nothing is written when the recovery parts asked for cannot be made.
  if (job.recovery_parts > 0 && !job.single && !isal::loaded()) return encode_result::failed;
  const int first = job.single ? _part : 1, last = job.single ? _part : job.parts;
  // The part files are written in order here while the threads encode the
  // data lines of the parts after them.
  // No more slots than parts: a small file's encode pays for no room it leaves unused.
  const int slots = std::min(kPartsAhead, last - first + 1);
  std::vector<encoded_part> encoded(static_cast<std::size_t>(slots));
  work_ahead ahead(slots, [&](int part, int slot) { encode_part(job, part, encoded[slot]); });
  const std::unique_ptr<recovery_parts_ahead> recovery = start_recovery_parts(job);
  ahead.use_threads(job.single ? 0 : job.length);
  for (int part = first; part <= last; ++part) {
    for (int next = part + 1; next < part + slots && next <= last; ++next) ahead.schedule(next);
    const bool written = write_part(job, part, encoded[ahead.wait(part)]);
    ahead.release(part);
    if (!written) return encode_result::failed;
  }
  if (recovery && !write_recovery_parts(job, *recovery)) return encode_result::failed;
  mark_success();
  return job.parts;
}

}  // namespace engine
