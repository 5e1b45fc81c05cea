// File helpers shared by the engine's operations: line reading with any line
// end, checked byte writes, the "CRC %04X" line that guards a text file,
// overwrite questions, replacing files, 8.3 name cleaning and DOS timestamps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <string_view>

#include "common/dos_time.h"
#include "engine/output.h"

namespace engine {

// A stream closed when it goes out of scope.
struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using unique_file = std::unique_ptr<std::FILE, file_closer>;

// "\a\n'%s': Can't open. Break.\n", the message shared by several operations.
extern const char* const cant;

// Reads up to n characters into buffer (n + 1 characters) and stops after a
// line end; CR, CR LF and LF each come back as "\n". Null when the stream's
// end-of-file indicator was already set.
char* my_fgets(char* buffer, int n, std::FILE* stream);

// Writes the low 8 bits of c; a failed write ends the program (exit code 1).
int my_putc(int c, std::FILE* stream);

// Ends the program with my_putc's message (exit code 1).
[[noreturn]] void write_failed();

// The results of crc_file and the two routines it chooses between.
namespace crc_result {
enum code : int {
  ok = 0,
  cant_open = 2,
  damaged = 7,       // start or end line missing, or the checksum is wrong
  no_checksum = 17,  // no checksum line after the end line
};
}  // namespace crc_result

// Writes (flag 0) or verifies the checksum line that follows the line
// beginning with s2, over the text from the line beginning with s1.
int crc_file(const char* filename, const char* s1, const char* s2, int flag);
int write_crc_line(const char* filename, const char* s1, const char* s2);
int verify_crc_line(const char* filename, const char* s1, const char* s2);

// Writes the whole of a text file that carries a checksum line (an error
// report, a correction file) and puts it under its name: text's "\n" line
// ends become CR LF and the checksum line that write_crc_line would write
// is filled in. False when a write failed; nothing is then left under the
// name.
bool write_guarded_text(staged_output& out, std::string_view text, const char* s1, const char* s2);

// 0 when a file of that name exists, else 1. Never opens it: opening a
// FIFO waits for a writer.
int test_exist(const char* filename);

// Calls take(name) for each entry of dir (empty: the current directory)
// but "." and "..", until it returns true.
void for_each_entry(const std::string& dir, const std::function<bool(const char*)>& take);

// The path under which name exists in dir (empty: the current directory,
// else ending in a separator): the exact name first, else the first entry
// that differs from it only in letter case (sets saved as PROGRAM.P01). The
// exact path when neither exists.
std::string existing_name(const std::string& dir, const std::string& name);

// existing_name() for many names in one directory: the directory is listed
// once, at the first name that does not exist as given, and that listing
// answers every later one. A set that lacks parts asks for each of them;
// listing the directory for each would make the time grow with the square
// of what a header claims. Safe to use from several threads.
class names_in_dir {
 public:
  explicit names_in_dir(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  std::string existing(const std::string& name);

 private:
  std::string dir_;
  std::mutex mutex_;
  bool listed_ = false;
  std::unordered_map<std::string, std::string> by_lower_case_;  // the first entry of each
};

// Asks before an existing file is overwritten (unless noquery is set).
// name is a buffer of at least namsize + 1 characters; with flag nonzero the
// user may type a new name into it. 0: the file did not exist or noquery is
// set; 1: it may now be written. A refusal ends the program (exit code 10)
// after closing stream.
int test_file(std::FILE* stream, char* name, int flag, int namsize);

// The overwrite question for an output that may replace a file of that
// name, with no new name offered: false when it was refused ("Break."
// said); ask_overwrite ends the program then.
bool may_overwrite(const std::string& name);
void ask_overwrite(const std::string& name);

// An output that may replace a file of that name: the overwrite question
// first, then the one output path. Null when it cannot be opened.
unique_output open_asked_output(const std::string& name);

// Copies source to destination, giving it timestamp when that is not 0.
// 0 done, 2 source cannot be opened; a failed write ends the program.
int copy_file(const char* destination, const char* source, std::uint32_t timestamp);

// Copies the first length bytes of the file open as from to the end of
// the file open as to (in the kernel where it can). False when a read or
// write failed.
bool copy_bytes(int from, int to, std::uint64_t length);

// Puts the file new_name in the place of old_name (rename, else copy),
// giving it timestamp first when that is not 0.
void replace(const char* old_name, const char* new_name, std::uint32_t timestamp);

// Abandons a half-written output: closes both streams, deletes the file.
void kill_dest(std::FILE* input, std::FILE* output, const char* filename);

// Cleans a name or extension part in place for an 8.3 file system: lower
// case, 7-bit, no blanks, dots or other characters DOS refuses.
void build_DOS_name(char* name);

// DOS packed local time of the stream's file (date high, time low); 0 when
// it cannot be read.
std::uint32_t get_filetime(std::FILE* stream);
void set_filetime(std::FILE* stream, std::uint32_t timestamp);

// Conversions between DOS packed local time and seconds since 1970.
using common::dos_time_from_unix;
using common::unix_time_from_dos;

}  // namespace engine
