#include "engine/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "common/crlf.h"
#include "engine/code.h"
#include "engine/current_listing.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/output.h"
#include "engine/state.h"

namespace engine {

const char* const cant = "\a\n'%s': Can't open. Break.\n";

namespace {

// The characters DOS refuses in a name, and the dot (the callers split it off).
constexpr std::string_view kRemovedChars = " <>=,;:*?&[]()/.\\\"~+@";

// Names, not what links point to: a link planted under one name is another file.
bool same_file(const char* a, const char* b) {
  struct stat first, second;
  return lstat(a, &first) == 0 && lstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Y, N or A; the end of the input counts as N.
int read_answer() {
  for (;;) {
    int key = host().read_key();
    if (key < 0) return 'N';
    int c = std::toupper(key & 0xFF);
    if (c == 'Y' || c == 'N' || c == 'A') return c;
  }
}

// Copies, out of the stream's buffer, the characters before the first CR
// or LF, at most limit; returns how many. glibc keeps that buffer in the
// FILE itself, and taking characters from it is what getc_unlocked does one
// at a time. Elsewhere nothing is taken and the caller reads on with getc.
int take_plain(char* out, int limit, std::FILE* stream) {
#if defined(__GLIBC__)
  const char* from = stream->_IO_read_ptr;
  std::size_t span = std::min<std::size_t>(stream->_IO_read_end - from, limit);
  if (span == 0) return 0;  // nothing buffered yet, or no buffer at all
  if (const void* cr = std::memchr(from, '\r', span)) span = static_cast<const char*>(cr) - from;
  if (const void* lf = std::memchr(from, '\n', span)) span = static_cast<const char*>(lf) - from;
  std::memcpy(out, from, span);
  stream->_IO_read_ptr += span;
  return static_cast<int>(span);
#else
  (void)out, (void)limit, (void)stream;
  return 0;
#endif
}

}  // namespace

char* my_fgets(char* buffer, int n, std::FILE* stream) {
  // A failed read (a directory, a vanished disk) ends the text like its end,
  // or every reader's loop would go on getting empty lines.
  if (feof_unlocked(stream) || ferror_unlocked(stream)) return nullptr;
  int stored = 0;
  while (stored < n) {
    stored += take_plain(buffer + stored, n - stored, stream);
    if (stored == n) break;
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(stream);
      if (next != '\n' && next != EOF) std::ungetc(next, stream);
      c = '\n';
    }
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[stored] = '\0';
  return buffer;
}

void write_failed() {
  print("\a\nWrite error! Can't continue.\n");
  end_program(1);
}

int my_putc(int c, std::FILE* stream) {
  if (putc_unlocked(c & 0xFF, stream) == EOF) write_failed();
  return c & 0xFF;
}

namespace {

// The line CRC of the text from the line beginning with s1 through the
// first line beginning with s2, each line end counting as "\n"; the stream
// is left right after that line. False, after the message, when either line
// is missing.
bool sum_text(std::FILE* file, const char* filename, const char* s1, const char* s2, std::uint16_t& crc) {
  const std::size_t len1 = std::strlen(s1), len2 = std::strlen(s2);
  char line[kLineBuffer];
  bool started = false, ended = false;
  crc = 0;
  while (!ended && my_fgets(line, kReadWidth, file)) {
    if (!started && std::strncmp(line, s1, len1) != 0) continue;
    started = true;
    for (const char* p = line; *p; ++p) crc = crc_step(crc, static_cast<unsigned char>(*p));
    ended = std::strncmp(line, s2, len2) == 0;
  }
  if (!ended) {
    print("\n\aCan't calculate CRC\n");
    print("String '%s' not found in '%s'.\nBreak.\n", started ? s2 : s1, filename);
  }
  return ended;
}

}  // namespace

namespace {

// The CR LF text with the checksum line that write_crc_line would write
// into it, worked out on the text in memory the way a reader of the file
// works it out.
std::string with_crc_line(std::string_view lines, const char* name, const char* s1, const char* s2) {
  std::string text;
  text.reserve(lines.size() + lines.size() / 32);
  common::put_crlf(lines, [&text](char c) { text += c; });
  const unique_file file(fmemopen(text.data(), text.size(), "rb"));
  std::uint16_t crc;
  if (!file || !sum_text(file.get(), name, s1, s2, crc)) return text;
  const long at = std::ftell(file.get());
  char line[16];
  std::snprintf(line, sizeof line, "CRC %04X", crc);
  if (at >= 0) text.replace(static_cast<std::size_t>(at), std::min<std::size_t>(8, text.size() - at), line);
  return text;
}

}  // namespace

bool write_guarded_text(staged_output& out, std::string_view text, const char* s1, const char* s2) {
  const std::string bytes = with_crc_line(text, out.name().c_str(), s1, s2);
  return std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() && out.commit() == 0;
}

int crc_file(const char* filename, const char* s1, const char* s2, int flag) {
  return flag == 0 ? write_crc_line(filename, s1, s2) : verify_crc_line(filename, s1, s2);
}

// The checksum line is written into the file in place, never through a link.
int write_crc_line(const char* filename, const char* s1, const char* s2) {
  unique_file file(open_for_update(filename));
  if (!file) {
    print(cant, filename);
    return crc_result::cant_open;
  }
  std::uint16_t crc;
  if (!sum_text(file.get(), filename, s1, s2, crc)) return crc_result::damaged;
  char text[16];
  std::snprintf(text, sizeof text, "CRC %04X", crc);
  // Switching from reading to writing needs a seek; stay where reading stopped.
  bool ok = std::fseek(file.get(), std::ftell(file.get()), SEEK_SET) == 0 &&
            std::fwrite(text, 1, 8, file.get()) == 8;
  if (std::fclose(file.release()) != 0 || !ok) write_failed();
  return crc_result::ok;
}

// Only writing needs write access: a read-only report or correction file
// can still be verified.
int verify_crc_line(const char* filename, const char* s1, const char* s2) {
  unique_file file(std::fopen(filename, "rb"));
  if (!file) {
    print(cant, filename);
    return crc_result::cant_open;
  }
  std::uint16_t crc;
  if (!sum_text(file.get(), filename, s1, s2, crc)) return crc_result::damaged;
  char line[kLineBuffer];
  bool has_crc = my_fgets(line, kReadWidth, file.get()) && std::strncmp(line, "CRC ", 4) == 0;
  file.reset();
  if (!has_crc) {
    print("\n'%s': no CRC found.\n(File may be corrupted or from version earlier than QORVA v1.5)\n",
          filename);
    return crc_result::no_checksum;
  }
  if (get_hex(line + 4) == crc) return crc_result::ok;
  print("\a\n'%s' is corrupted. Break.\n", filename);
  return crc_result::damaged;
}

int test_exist(const char* filename) {
  struct stat info;
  return stat(filename, &info) == 0 ? 0 : 1;
}

// readdir, not std::filesystem: a store of thousands of part files is
// listed for each name looked up that is not there, and building a path
// for every entry cost more than the listing.
void for_each_entry(const std::string& dir, const std::function<bool(const char*)>& take) {
  if (const current_listing* known = current_listing::in_use(); known && dir.empty()) {
    for (const std::string& name : known->names())
      if (take(name.c_str())) return;
    return;
  }
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (!listing) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && take(entry->d_name)) break;
  }
  closedir(listing);
}

std::string existing_name(const std::string& dir, const std::string& name) {
  std::string exact = dir + name;
  if (test_exist(exact.c_str()) == 0) return exact;
  std::string found = exact;
  for_each_entry(dir, [&](const char* entry) {
    if (strcasecmp(entry, name.c_str()) != 0) return false;
    found = dir + entry;
    return true;
  });
  return found;
}

std::string names_in_dir::existing(const std::string& name) {
  std::string exact = dir_ + name;
  if (test_exist(exact.c_str()) == 0) return exact;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!listed_) {
    listed_ = true;
    for_each_entry(dir_, [this](const char* entry) {
      by_lower_case_.emplace(to_lower(entry), entry);
      return false;
    });
  }
  const auto found = by_lower_case_.find(to_lower(name));
  return found == by_lower_case_.end() ? exact : dir_ + found->second;
}

namespace {

// test_file's question; -1 when it was refused ("Break." said).
int ask_about(char* name, int flag, int namsize) {
  if (noquery) return 0;
  int result = 0;
  for (;;) {
    // Any name that is taken counts, a link whose target is gone included:
    // the output would replace it.
    struct stat existing;
    if (lstat(name, &existing) != 0) return result;
    result = 1;
    print("\a\nOutputfile '%s' already exists, overwrite? [y/n/a] ", name);
    int answer = read_answer();
    if (answer == 'Y') {
      print("yes\n");
    } else if (answer == 'A') {
      print("always\n");
      noquery = 1;
    } else {
      name[0] = '\0';
      if (flag) {
        print("%s\n\nEnter new name (max %d chars)\n", "no", namsize);
        print("or simply press ENTER to break : ");
        std::string typed = host().read_line(static_cast<std::size_t>(namsize));
        std::memcpy(name, typed.c_str(), typed.size() + 1);
      }
      if (!name[0]) {
        if (!flag) print("no\n");
        print("Break.\n");
        return -1;
      }
    }
    print("\n");
    if (answer != 'N') return 1;
  }
}

}  // namespace

int test_file(std::FILE* stream, char* name, int flag, int namsize) {
  const int result = ask_about(name, flag, namsize);
  if (result >= 0) return result;
  if (stream) std::fclose(stream);
  end_program(10);
}

bool may_overwrite(const std::string& name) {
  char query_name[kHeaderNameWidth + 1];
  std::snprintf(query_name, sizeof query_name, "%s", name.c_str());
  return ask_about(query_name, 0, kHeaderNameWidth) >= 0;
}

void ask_overwrite(const std::string& name) {
  if (!may_overwrite(name)) end_program(10);
}

unique_output open_asked_output(const std::string& name) {
  ask_overwrite(name);
  return open_output(name.c_str());
}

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
  if (same_file(old_name, new_name)) return;
  std::remove(old_name);
  // Keep the new file unless its copy is safely in place.
  if (std::rename(new_name, old_name) != 0 && copy_file(old_name, new_name, timestamp) == 0) std::remove(new_name);
}

void kill_dest(std::FILE* input, std::FILE* output, const char* filename) {
  if (output) std::fclose(output);
  if (input) std::fclose(input);
  if (filename[0]) std::remove(filename);
}

void build_DOS_name(char* name) {
  char* kept = name;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    c &= 0x7F;
    // A character that is a control character once bit 7 is gone (0x82
    // becomes 0x02) is dropped too: no file name may hold one.
    if (c < 0x20 || c == 0x7F || kRemovedChars.find(static_cast<char>(c)) != std::string_view::npos)
      continue;
    *kept++ = static_cast<char>(c);
  }
  *kept = '\0';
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
