#include "engine/metafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/crlf.h"
#include "common/string_format.h"
#include "engine/checked_write.h"
#include "engine/checksum_line.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/output.h"
#include "engine/overwrite.h"
#include "engine/received_name.h"
#include "engine/row_text.h"
#include "engine/run_state.h"
#include "engine/text_files.h"

namespace engine {
namespace {

constexpr std::string_view kIndexMarker = "QORVA-index\n";
constexpr std::uint32_t kEndMark = 0xFFFFFFFF;
constexpr std::uint16_t kAllMissing = 0xFFFF;
constexpr int kNumbersPerRow = 18;

std::uint16_t bit_of(std::uint32_t line) { return static_cast<std::uint16_t>(1u << (line % 16)); }

void put_bytes(std::FILE* file, std::string_view bytes) {
  for (char c : bytes) my_putc(c, file);
}

// Text files of the engine end their lines in CR LF.
void put_text(std::FILE* file, std::string_view text) {
  common::put_crlf(text, [file](char c) { my_putc(c, file); });
}

// Calls visit(first, end) for every maximal run of missing lines, in order.
// Words with nothing to find are skipped whole.
template <typename Visit>
void for_each_run(const m_index& index, Visit visit) {
  std::uint32_t line = 0;
  for (;;) {
    while (line < kBitmapLines && !index.missing(line))
      line += (line % 16 == 0 && index.lines_ok[line / 16] == 0) ? 16 : 1;
    if (line >= kBitmapLines) return;
    std::uint32_t end = line + 1;
    while (end < kBitmapLines && index.missing(end))
      end += (end % 16 == 0 && index.lines_ok[end / 16] == kAllMissing) ? 16 : 1;
    visit(line, end);
    line = end;
  }
}

void set_run(m_index& index, std::uint32_t first, std::uint32_t end) {
  while (first < end && first % 16 != 0) index.set_missing(first++);
  for (; first + 16 <= end; first += 16) index.lines_ok[first / 16] = kAllMissing;
  while (first < end) index.set_missing(first++);
}

int no_index_info() {
  print("\aNo index info found.\n");
  return 1;
}

// A name line of the index info: at most n characters, the last one (its
// line end) dropped.
void read_name_line(std::FILE* file, char* name, int n) {
  if (!my_fgets(name, n, file)) name[0] = '\0';
  const std::size_t length = std::strlen(name);
  if (length > 0) name[length - 1] = '\0';
}

// The numbers of the lines missing, part by part, appended to text.
void add_missing_line_list(std::string& text, const m_index& index) {
  std::size_t missing = 0;
  for (std::uint16_t word : index.lines_ok) missing += static_cast<std::size_t>(std::popcount(word));
  text.reserve(text.size() + 4 * missing + 4096);
  char number[right_room(3) + 1];
  long part = -1;
  int on_row = 0;
  for_each_run(index, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t line = first; line < end; ++line) {
      const long line_part = line / index.splitsize + 1;
      if (line_part != part) {
        if (part != -1) text += "FFF\n";
        part = line_part;
        char* end_of_part = put_hex(number, static_cast<unsigned long>(part), 2);
        *end_of_part++ = '\n';
        text.append(number, end_of_part);
        on_row = 0;
      }
      char* end_of_number = put_hex(number, line % index.splitsize, 3);
      *end_of_number++ = ++on_row == kNumbersPerRow ? '\n' : ' ';
      if (on_row == kNumbersPerRow) on_row = 0;
      text.append(number, end_of_number);
    }
  });
  text += "FFF\n";
}

std::string error_report(const m_index& index, const std::string& report_name) {
  std::string text = text_file_start(report_name);
  text += kReportTitle;
  text += common::format(" %s %03X", to_upper(index.filename).c_str(), index.splitsize);
  if (std::strcmp(index.full_name, index.filename) != 0) text += common::format(" /%s/", index.full_name);
  text += common::format(" %lu\n", static_cast<unsigned long>(index.length));
  add_missing_line_list(text, index);
  text += common::format("[%lX]\n", static_cast<unsigned long>(index.timestamp));
  text += kReportEnd;
  return text + text_file_ending();
}

void put_index_info(std::FILE* file, const m_index& index) {
  put_bytes(file, kIndexMarker);
  put_bytes(file, index.filename);
  put_bytes(file, "\n");
  put_bytes(file, index.full_name);
  put_bytes(file, "\n");
  write_ulong(file, index.timestamp);
  write_uint(file, index.splitsize);
  write_ulong(file, static_cast<std::uint32_t>(index.lines_left));
  for_each_run(index, [file](std::uint32_t first, std::uint32_t end) {
    write_ulong(file, first);
    write_ulong(file, end);
  });
  write_ulong(file, kEndMark);
  write_ulong(file, index.length);
}

bool write_at(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    at += written;
  }
  return true;
}

bool read_at(int fd, std::string& bytes, off_t at) {
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Puts the index info `fresh` at offset start of the metafile and cuts the
// file after it. The index info it replaces (the file's bytes from start
// on) stays valid until the new one is complete, and comes back when a
// write fails (a full disk, a file-size limit): the file first grows to its
// new size with a tail that still ends in the old index offset, and only
// then is the old index info written over, in room already taken.
bool replace_index_info(int fd, off_t start, const std::string& fresh) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  const off_t old_end = status.st_size;
  const off_t fresh_end = start + static_cast<off_t>(fresh.size());
  std::string old(old_end > start ? static_cast<std::size_t>(old_end - start) : 0, '\0');
  if (!read_at(fd, old, start)) return false;
  if (fresh_end > old_end && old.size() >= sizeof(std::uint32_t)) {
    std::string tail(static_cast<std::size_t>(fresh_end - old_end), '\0');
    tail += old.substr(old.size() - sizeof(std::uint32_t));
    if (!write_at(fd, tail, old_end)) {
      ::ftruncate(fd, old_end);
      return false;
    }
  }
  if (!write_at(fd, fresh, start)) {
    write_at(fd, old, start);
    ::ftruncate(fd, old_end);
    return false;
  }
  // An older, longer index info must leave no trace.
  return ::ftruncate(fd, fresh_end) == 0;
}

}  // namespace

void m_index::clear() { *this = m_index{}; }

bool m_index::missing(std::uint32_t line) const { return lines_ok[line / 16] & bit_of(line); }

void m_index::set_missing(std::uint32_t line) { lines_ok[line / 16] |= bit_of(line); }

void m_index::set_present(std::uint32_t line) {
  lines_ok[line / 16] &= static_cast<std::uint16_t>(~bit_of(line));
}

std::uint32_t read_ulong(std::FILE* file) {
  std::uint32_t value = 0;
  for (int shift = 0; shift < 32; shift += 8)
    value |= static_cast<std::uint32_t>(std::getc(file) & 0xFF) << shift;
  return value;
}

std::uint16_t read_uint(std::FILE* file) {
  const std::uint16_t low = std::getc(file) & 0xFF;
  return static_cast<std::uint16_t>(low | (std::getc(file) & 0xFF) << 8);
}

void write_ulong(std::FILE* file, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) my_putc(static_cast<int>(value >> shift), file);
}

void write_uint(std::FILE* file, std::uint16_t value) {
  my_putc(value, file);
  my_putc(value >> 8, file);
}

namespace {

// The index info of an open metafile; false when there is none, or when it
// is damaged.
bool index_info_found(std::FILE* file, m_index& index) {
  if (std::fseek(file, -4, SEEK_END) != 0) return false;
  const std::uint32_t offset = read_ulong(file);
  if (std::feof(file) || std::fseek(file, offset, SEEK_SET) != 0) return false;
  std::memset(index.lines_ok, 0, sizeof index.lines_ok);

  char marker[kIndexMarker.size() + 1];
  if (!my_fgets(marker, kIndexMarker.size(), file) || marker != kIndexMarker)
    return false;
  read_name_line(file, index.filename, kFilenameSize - 1);
  read_name_line(file, index.full_name, kFullNameSize - 1);
  index.timestamp = read_ulong(file);
  index.splitsize = read_uint(file);
  index.lines_left = static_cast<std::int32_t>(read_ulong(file));
  if (index.splitsize == 0) return false;

  // Runs are checked before a bit is set: received index info must never
  // reach outside the bitmap.
  std::uint32_t previous_end = 0, missing_count = 0;
  for (std::uint32_t first; (first = read_ulong(file)) != kEndMark;) {
    const std::uint32_t end = read_ulong(file);
    if (std::feof(file) || first < previous_end || end <= first || end > kBitmapLines)
      return false;
    set_run(index, first, end);
    missing_count += end - first;
    previous_end = end;
  }
  index.length = read_ulong(file);
  if (std::feof(file) || std::ferror(file)) return false;
  // The index info stands right after the data: a length that disagrees
  // with its own offset, or that no set can have, would have a later write
  // or cut grow the file to gigabytes.
  if (index.length != offset || index.length > kMaxFileLength) return false;
  // Lines past the file's end can never come, and a count that disagrees
  // with the runs would report an incomplete file complete.
  const std::uint32_t lines = (index.length + kLineBytes - 1) / kLineBytes;
  if (previous_end > lines || missing_count != static_cast<std::uint32_t>(index.lines_left)) return false;
  std::fseek(file, 0, SEEK_SET);
  return true;
}

// Opens a regular file for reading, never through a link and without
// waiting on a pipe.
unique_file open_regular(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat status;
  if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
    if (std::FILE* file = ::fdopen(fd, "rb")) return unique_file(file);
  if (fd >= 0) ::close(fd);
  return nullptr;
}

// What stands under name, open and locked, when it is a metafile without
// index info that no other run is writing: what an interrupted run left.
unique_file open_leftover(const char* name) {
  unique_file meta = open_regular(name);
  const auto index = std::make_unique<m_index>();  // 16 KB of bitmap: kept off the stack
  if (!meta || !lock_output(meta.get(), name) || index_info_found(meta.get(), *index)) return nullptr;
  return meta;
}

}  // namespace

int read_index(std::FILE* file, m_index& index) {
  return index_info_found(file, index) ? 0 : no_index_info();
}

int write_index(std::FILE* file, const m_index& index, int flag) {
  if (flag != 0) write_missing_list(file, index);
  else write_index_info(file, index);
  return 0;
}

void write_index_info(std::FILE* file, const m_index& index) {
  char* bytes = nullptr;
  std::size_t size = 0;
  unique_file info(open_memstream(&bytes, &size));
  if (!info) write_failed();
  put_index_info(info.get(), index);
  info.reset();  // sets bytes and size
  const std::string fresh(bytes, size);
  std::free(bytes);
  if (std::fflush(file) != 0 || !replace_index_info(fileno(file), index.length, fresh)) write_failed();
}

void write_missing_list(std::FILE* file, const m_index& index) {
  std::string list;
  add_missing_line_list(list, index);
  put_text(file, list);
}

bool metafile_in_the_way(const char* name) {
  struct stat status;
  if (::lstat(name, &status) != 0) return errno != ENOENT;
  return !open_leftover(name);
}

bool remove_leftover_metafile(const char* name) {
  // Removed under the lock: the file removed is the one looked at.
  const unique_file leftover = open_leftover(name);
  return leftover && ::unlink(name) == 0;
}

std::string error_report_name(const m_index& index) {
  const std::string base = received_base_name(index.filename);
  return base.empty() ? base : base + ".err";
}

int write_error_report(const m_index& index) {
  const std::string report_name = error_report_name(index);
  if (report_name.empty()) {
    // The name is received data: it is not shown.
    print("\a\nThe index info names no usable file. Break.\n");
    return report_result::cant_open;
  }
  staged_output report(report_name);
  if (!report.get()) {
    print(cant, report_name.c_str());
    return report_result::cant_open;
  }
  if (!write_guarded_text(report, error_report(index, report_name), kReportChecksum)) write_failed();
  return report_result::written;
}

int w_index_err(const m_index& index, int flag) {
  const std::string report_name = error_report_name(index);
  if (flag == 0 && !report_name.empty()) {
    const std::string metafile = existing_name("", received_base_name(index.filename) + ".qmf");
    unique_file meta(open_for_update(metafile.c_str()));
    if (!meta) {
      print(cant, metafile.c_str());
      return report_result::cant_open;
    }
    write_index_info(meta.get(), index);
    if (std::fclose(meta.release()) != 0) write_failed();
  }
  if (!report_name.empty()) ask_overwrite(report_name);
  return write_error_report(index);
}

int make_new_err(const char* name) {
  print("-----------------------\nRecreating error report\n-----------------------\n\n");
  const path_parts path = split_path(name);
  unique_file meta(std::fopen(existing_name(path.dir, path.name + path.ext).c_str(), "rb"));
  if (!meta) {
    print(cant, name);
    return report_result::cant_open;
  }
  const auto index = std::make_unique<m_index>();  // 16 KB of bitmap: kept off the stack
  const int found = read_index(meta.get(), *index);
  meta.reset();
  if (found != 0) {
    print("\aInvalid index info.\n");
    return report_result::invalid_index;
  }
  if (const int result = w_index_err(*index, 1); result != 0) return result;
  print("Error report has been recreated from '%s'.\n", name);
  return report_result::written;
}

}  // namespace engine
