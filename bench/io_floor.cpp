// The input and output work of an encode or a decode of a set and nothing
// else, for bench_process to hold qorva against:
//   io_floor encode INPUT BASE PARTS PART_FILE_BYTES
//     reads INPUT a part's share at a time and creates BASE.p01 ... with one
//     write of PART_FILE_BYTES each;
//   io_floor decode BASE PARTS OUTPUT
//     reads every BASE.pNN whole and writes its share of OUTPUT (62 bytes for
//     every 71 read) with one write.
// Only system calls, no streams: nothing a real program could leave out.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr long kDiskLine = 71;
constexpr long kLineBytes = 62;

void part_name(char* out, std::size_t size, const char* base, int part) {
  std::snprintf(out, size, "%s.p%02x", base, part);
}

// Reads until buffer is full or the file ends; the bytes read.
long read_all(int fd, char* buffer, long size) {
  long got = 0;
  while (got < size) {
    const ssize_t n = read(fd, buffer + got, static_cast<std::size_t>(size - got));
    if (n <= 0) break;
    got += n;
  }
  return got;
}

int encode(const char* input, const char* base, int parts, long part_file_bytes) {
  const int in = open(input, O_RDONLY);
  if (in < 0) return 1;
  const long share = (part_file_bytes / kDiskLine - 2) * kLineBytes;  // less header and stop line
  std::vector<char> bytes(static_cast<std::size_t>(share));
  std::vector<char> text(static_cast<std::size_t>(part_file_bytes), 'x');
  char name[256];
  for (int part = 1; part <= parts; ++part) {
    read_all(in, bytes.data(), share);
    part_name(name, sizeof name, base, part);
    const int out = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return 1;
    close(out);
  }
  close(in);
  return 0;
}

int decode(const char* base, int parts, const char* output) {
  const int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return 1;
  std::vector<char> text(1 << 20);
  char name[256];
  for (int part = 1; part <= parts; ++part) {
    part_name(name, sizeof name, base, part);
    const int in = open(name, O_RDONLY);
    if (in < 0) return 1;
    const long got = read_all(in, text.data(), static_cast<long>(text.size()));
    close(in);
    const long share = (got / kDiskLine - 2) * kLineBytes;
    if (write(out, text.data(), static_cast<std::size_t>(share)) != share) return 1;
  }
  return close(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "encode") == 0)
    return encode(argv[2], argv[3], std::atoi(argv[4]), std::atol(argv[5]));
  if (argc == 5 && std::strcmp(argv[1], "decode") == 0)
    return decode(argv[2], std::atoi(argv[3]), argv[4]);
  std::fputs("usage: io_floor encode INPUT BASE PARTS PART_FILE_BYTES\n"
             "       io_floor decode BASE PARTS OUTPUT\n", stderr);
  return 2;
}
