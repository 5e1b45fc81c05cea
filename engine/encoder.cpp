#include "engine/encoder.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/format.h"
#include "engine/state.h"
#include "engine/topbottom.h"

namespace engine {

namespace {

constexpr int kProgressCells = 740;  // tenths of a cell shared out among the parts
constexpr char kProgressCell = '\xB2';

std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }
std::int64_t whole_lines(std::int64_t bytes) { return ceil_div(bytes, kLineBytes) * kLineBytes; }

bool is_error_report(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && strncasecmp(dot, ".err", 4) == 0;
}

// Everything one encoding run works with.
struct Job {
  std::FILE* in = nullptr;
  std::int64_t length = 0;          // L
  std::uint32_t ftimestamp = 0;
  std::int64_t blocksize = 0;       // bytes per part after conversion
  int blocklines = 0;               // n
  int parts = 0;                    // P
  bool single = false;              // only one part was asked for
  std::string destname, hdrname;
  char go_buf[kTextSize + 1] = "";
  char stop_buf[kTextSize + 1] = "";
};

void draw_progress(int part, int parts) {
  host().write(std::string(static_cast<std::size_t>(kProgressCells / parts * part / 10), kProgressCell) +
               "\r");
}

void put_line(std::FILE* out, char* line) {
  std::memcpy(line + kLineChars, kLineEnd.data(), kLineEnd.size());
  std::fwrite(line, 1, kDiskLine, out);
}

// Data lines from the input's position until its end or until the part
// holds part_bytes (a single part runs to the end of the input).
void write_data_lines(Job& job, std::FILE* out, std::int64_t part_bytes) {
  unsigned char bytes[kLineBytes];
  char line[kLineBuffer];
  std::int64_t binbytes = 0;
  for (int curline = 0; !std::feof(job.in) && (job.parts == 1 || binbytes < part_bytes); ++curline) {
    std::size_t got = std::fread(bytes, 1, kLineBytes, job.in);
    if (got == 0) break;
    std::memset(bytes + got, 0, kLineBytes - got);
    binbytes += kLineBytes;
    encode_data_line(line, bytes, curline);
    put_line(out, line);
  }
}

// Writes part `part`; false (with its message printed) when it failed.
bool write_part(Job& job, int part) {
  const std::string file_name = part_file_name(job.destname, part, job.parts);
  if (job.parts > 1 && !statoSCELTA) draw_progress(part, job.parts);
  char query_name[kHeaderNameWidth + 1];
  std::snprintf(query_name, sizeof query_name, "%s", file_name.c_str());
  test_file(nullptr, query_name, 0, kHeaderNameWidth);

  unique_file out(std::fopen(file_name.c_str(), "wb"));
  if (!out) {
    print("\a\n'%s': Can't create. Break.\n", file_name.c_str());
    return false;
  }
  std::setvbuf(out.get(), nullptr, _IOFBF, buflen);

  std::int64_t part_bytes = job.blocksize;
  if (part == job.parts && job.parts > 1) {
    if (std::int64_t rest = job.length % job.blocksize) part_bytes = rest;
    part_bytes = whole_lines(part_bytes);
  }

  top_bottom(out.get(), job.go_buf, job.hdrname.c_str(), part, job.parts);
  char line[kLineBuffer];
  format_header_line(line, part, job.parts, job.hdrname.c_str(), static_cast<long>(job.length),
                     static_cast<int>(ceil_div(part_bytes, kLineBytes)), job.blocklines);
  put_line(out.get(), line);
  if (job.single) std::fseek(job.in, (part - 1) * job.blocksize, SEEK_SET);
  write_data_lines(job, out.get(), part_bytes);
  format_stop_line(line, to_upper(file_name).c_str(), job.parts, job.ftimestamp);
  put_line(out.get(), line);
  top_bottom(out.get(), job.stop_buf, job.hdrname.c_str(), part, job.parts);
  if (endstr) {
    std::fwrite(endstr->data(), 1, endstr->size(), out.get());
    std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), out.get());
  }

  if (std::ferror(job.in)) {
    print("\a\n'%s': Read error. Break.\n", file_name.c_str());
    return false;
  }
  bool failed = std::ferror(out.get()) != 0;
  failed |= std::fclose(out.release()) != 0;
  if (failed) {
    print("\n\aWrite error. Break.\n");
    return false;
  }
  return true;
}

}  // namespace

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

int encode_file(const char* name, std::int32_t blocksize, const char* searchbin, int _part,
                const char* head_foot) {
  clear_success();
  if (is_error_report(name)) return make_correction_files(name, blocksize, searchbin, _part);

  unique_file input(std::fopen(name, "rb"));
  if (!input) {
    print("\a'%s' not found. Break.\n", name);
    return 2;
  }
  struct stat info;
  if (fstat(fileno(input.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    print("\a'%s' is not a file. Break.\n", name);
    return 2;
  }
  Job job;
  job.in = input.get();
  if (head_foot) read_tb(head_foot, job.go_buf, job.stop_buf);
  job.ftimestamp = get_filetime(job.in);
  job.length = info.st_size;
  std::setvbuf(job.in, nullptr, _IOFBF, buflen);

  if (job.length == 0) {
    print("\a'%s' is empty. Nothing to encode. Break.\n", name);
    return 1;
  }
  if (blocksize < 0) {
    print("\aInvalid block size %ld. Break.\n", static_cast<long>(blocksize));
    return 1;
  }
  path_parts path = split_path(name);
  job.destname = part_base_name(path.name);
  if (job.destname.empty()) {
    print("\a'%s': no name is left for the part files. Break.\n", name);
    return 1;
  }
  job.hdrname = header_name(job.destname, part_extension(path.ext));

  job.blocksize = part_blocksize(blocksize, job.length);
  job.blocklines = static_cast<int>(ceil_div(job.blocksize, kLineBytes));
  const std::int64_t parts = ceil_div(job.length, job.blocksize);
  if (parts > kMaxParts) {
    parti = -1;
    return 8;
  }
  job.parts = parti = static_cast<int>(parts);

  if (_part < 0 || _part > job.parts) return 1;
  job.single = _part != 0;
  for (int part = job.single ? _part : 1; part <= (job.single ? _part : job.parts); ++part)
    if (!write_part(job, part)) return 1;
  mark_success();
  return job.parts;
}

}  // namespace engine
