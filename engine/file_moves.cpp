#include "engine/file_moves.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "common/same_file.h"
#include "engine/input.h"
#include "engine/output.h"
#include "engine/run_state.h"

namespace engine {

int copy_file(const char* destination, const char* source, std::uint32_t timestamp) {
  unique_file in(std::fopen(source, "rb"));
  if (!in) {
    print(cant, source);
    return 2;
  }
  // Emptied at the start, not cut at the end: a cut would change the time.
  unique_output out = open_output(destination, output_mode::fresh);
  bool ok = out != nullptr;
  char block[kBufLen];
  while (ok) {
    std::size_t got = std::fread(block, 1, sizeof block, in.get());
    if (got == 0) break;
    ok = std::fwrite(block, 1, got, out.get()) == got;
  }
  ok = ok && !std::ferror(in.get());
  in.reset();
  if (out) {
    if (ok && timestamp) set_filetime(out.get(), timestamp);
    ok = close_output(out) == 0 && ok;
  }
  if (!ok) {
    print("\a\nFatal error. Can't write '%s'! Break.\n", destination);
    end_program(1);
  }
  return 0;
}

bool copy_bytes(int from, int to, std::uint64_t length) {
  loff_t at = 0;
  while (length > 0) {
    const ssize_t n = ::copy_file_range(from, &at, to, nullptr, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) break;
    if (n <= 0) return false;
    length -= static_cast<std::uint64_t>(n);
  }
  // Where the kernel cannot copy between the two, through a buffer.
  char block[kBufLen];
  while (length > 0) {
    const ssize_t got = ::pread(from, block, std::min<std::uint64_t>(length, sizeof block), at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, block + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
    at += got;
    length -= static_cast<std::uint64_t>(got);
  }
  return true;
}

void replace(const char* old_name, const char* new_name, std::uint32_t timestamp) {
  // The time first: a file that has taken its name is complete, date
  // included, whenever the run ends.
  if (timestamp)
    if (const unique_file file{open_for_update(new_name)}) set_filetime(file.get(), timestamp);
  // A file put in its own place (an original named like its metafile) is
  // there already: deleting the old one would delete it.
  if (common::same_file(old_name, new_name)) return;
  std::remove(old_name);
  // Keep the new file unless its copy is safely in place.
  if (std::rename(new_name, old_name) != 0 && copy_file(old_name, new_name, timestamp) == 0) std::remove(new_name);
}

void kill_dest(std::FILE* input, std::FILE* output, const char* filename) {
  if (output) std::fclose(output);
  if (input) std::fclose(input);
  if (filename[0]) std::remove(filename);
}

std::uint32_t get_filetime(std::FILE* stream) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) {
    print("\a\nCan't get file's timestamp!\n");
    return 0;
  }
  return dos_time_from_unix(info.st_mtime);
}

void set_filetime(std::FILE* stream, std::uint32_t timestamp) {
  // Pending output would otherwise be written, and the time changed, later.
  std::fflush(stream);
  timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<std::time_t>(unix_time_from_dos(timestamp));
  times[1].tv_nsec = 0;
  if (futimens(fileno(stream), times) != 0) print("\a\nCan't set file's timestamp!");
}

}  // namespace engine
