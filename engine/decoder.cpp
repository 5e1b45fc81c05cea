#include "engine/decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/checked_write.h"
#include "engine/code.h"
#include "engine/engine.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/line_check.h"
#include "engine/metafile.h"
#include "engine/name_lookup.h"
#include "engine/output.h"
#include "engine/overwrite.h"
#include "engine/part_reader.h"
#include "engine/piece_stream.h"
#include "engine/rebuild.h"
#include "engine/received_name.h"
#include "engine/recovery.h"
#include "engine/row_text.h"
#include "engine/run_state.h"
#include "engine/set_header.h"
#include "engine/work_ahead.h"
#include "engine/writes_behind.h"

namespace engine {
namespace {

constexpr const char* kDecoding = "decoding...";
constexpr const char* kRebuilding = "### rebuilding a line ###";
constexpr const char* kDone = "done...";
constexpr int kPartsAhead = 8;  // the part in hand and those read ahead
constexpr int kPartMissing = -1;          // open_part(): no such file, and missing parts allowed
constexpr long kHoleBytes = 16 * 1024;    // missing bytes passed over rather than written

// One fault among the first characters of a header or stop line hides
// what the line is. A line that carries the marker but fails its checks is
// therefore given to the rebuilder before it is passed over.
bool repaired_as(char* line, int flag, bool (*is_kind)(const char*)) {
  if (!std::strstr(line, kMarkerStart.data()) || frame_line_holds(line)) return false;
  char candidate[kLineBuffer + 1];
  std::memcpy(candidate, line, sizeof candidate);
  if (!take_frame_line(candidate, flag, is_kind)) return false;
  std::memcpy(line, candidate, sizeof candidate);
  return true;
}

// Bytes into the metafile; a failed write ends the program. The stream is
// this run's alone, so it is written without locking.
void put_bytes(std::FILE* out, const unsigned char* bytes, int length) {
  if (fwrite_unlocked(bytes, 1, length, out) != static_cast<std::size_t>(length)) write_failed();
}

void say_metafile_exists(const std::string& name) { print("\aMetafile '%s' already exists.\n", name.c_str()); }

// One decoding run: the files it has open and what it has counted so far.
class decode_run {
 public:
  explicit decode_run(int flag) : flag_(flag) {}
  int decode(const char* name);
  const std::string& metafile() const { return metaname_; }

 private:
  bool read_line();
  void read_ahead();
  void close_part();
  void show(const char* status) const {
    progress(part_name_.c_str(), part_, parts_, lines_, rebuilt_, status);
  }
  int fail(int result);
  bool metafile_exists() const;
  bool name_metafile();
  int create_metafile();
  void close_metafile();
  int open_part();
  bool other_part_present();
  void mark_part_missing(int part);
  int read_header();
  void adopt_reference(const header_fields& h);
  int start_metafile(int first_read);
  int check_header(header_fields& h, bool& reference);
  bool take_reference(const header_fields& h);
  void skip_extended_filename();
  void read_lines();
  void read_stop_line();
  void mark_missing(int from, int to);
  int last_line_of(int part) const;  // the highest line number of a part
  int line_length(int number) const {
    return number == f_lines_ && part_ == parts_ ? rest_ : kLineBytes;
  }
  std::uint32_t global_line(int number) const {
    return static_cast<std::uint32_t>(part_ - 1) * index_.splitsize + number;
  }
  int complete();
  int report_missing_lines();
  int become_output(long size);
  // Recovery parts beside the set: parts may be missing, and the lines it
  // lacks are restored from them before the metafile is finished.
  bool parts_may_be_missing() const { return missing_parts || recovery_.present(); }
  int start_from_recovery();
  void restore_from_recovery();

  const int flag_;
  std::string dir_, base_, metaname_, part_name_;
  std::optional<names_in_dir> names_;  // of dir_, listed once for the whole run
  std::optional<pending_output> unfinished_;  // the metafile until its index info is complete
  recovery_set recovery_;
  m_index index_{};
  set_reference reference_;
  int parts_ = 0;
  int part_ = 0;
  int f_lines_ = 0;
  int rest_ = 0;
  long lines_ = 0;
  long rebuilt_ = 0;
  bool defect_ = false;
  char line_[kLineBuffer + 1];
  // The streams' buffers (glibc ignores a size given without a buffer); the
  // metafile's holds the bytes of a whole part, so that each part costs
  // about one write.
  std::vector<char> in_buffer_ = std::vector<char>(buflen);
  std::vector<char> meta_buffer_ = std::vector<char>(std::max<std::size_t>(buflen, kMaxLines * kLineBytes));
  unique_file in_;    // after their buffers, so closed before them
  unique_file meta_;
  // Part files read and worked out ahead, by the threads of ahead_ (which
  // go before the storage they fill). The part in hand reads from source_,
  // or, when it was too long to be read ahead, from in_ into own_line_.
  std::vector<part_lines> lines_ahead_ = std::vector<part_lines>(kPartsAhead);
  work_ahead ahead_{kPartsAhead, [this](int, int slot) { lines_ahead_[slot].read(); }};
  int scheduled_ = 0;  // the last part asked for
  part_lines* source_ = nullptr;
  part_line own_line_;
  const part_line* current_ = nullptr;  // the line in line_
};

bool decode_run::read_line() {
  current_ = source_ ? source_->next() : read_part_line(in_.get(), own_line_) ? &own_line_ : nullptr;
  if (!current_) {
    std::memset(line_, 0, sizeof line_);
    return false;
  }
  std::memcpy(line_, current_->text, sizeof line_);
  return true;
}

// Asks for the parts after the one in hand, as far as slots are free; their
// names are known once the first header has given the number of parts.
void decode_run::read_ahead() {
  ahead_.use_threads(index_.length);
  const int last = std::min({part_ + ahead_.slots() - 1, parts_, kMaxParts});
  for (; scheduled_ < last; ++scheduled_) {
    const int part = scheduled_ + 1;
    lines_ahead_[part % ahead_.slots()].set_file(*names_, part_file_name(base_, part, parts_));
    ahead_.schedule(part);
  }
}

void decode_run::close_part() {
  in_.reset();
  source_ = nullptr;
  ahead_.release(part_);
}

int decode_run::fail(int result) {
  const bool created = meta_ != nullptr;
  kill_dest(in_.release(), meta_.release(), created ? metaname_.c_str() : "");
  return result;
}

int decode_run::decode(const char* name) {
  const path_parts path = split_path(name);
  dir_ = path.dir;
  base_ = part_base_name(path.name);
  metaname_ = base_ + ".qmf";
  if (metafile_exists()) return decode_result::metafile_exists;
  index_.clear();
  recovery_.load(dir_, base_);
  names_.emplace(dir_);
  if (test_exist(names_->existing(base_ + ".p01").c_str()) == 0) {
    parts_ = 2;
  } else if (test_exist(names_->existing(base_ + ".qvl").c_str()) == 0) {
    parts_ = 1;
  } else if (recovery_.present()) {
    parts_ = recovery_.header().parts;
  } else if (missing_parts && other_part_present()) {
    parts_ = kMaxParts;  // until a header gives the number
  } else {
    print("\a\n'%s': Can't open. Break.\n", (base_ + ".qvl/p01").c_str());
    return decode_result::cant_open;
  }
  print("\n-----------\nDecoding...\n-----------\n\n");
  for (part_ = 1; part_ <= parts_; ++part_) {
    if (part_ > kMaxParts) {
      print("\a\nMore than 255 parts not allowed. Break.\n");
      return fail(decode_result::too_many_parts);
    }
    if (const int result = open_part(); result == kPartMissing) {
      // Parts before the first header read are marked once it is read.
      if (meta_) mark_part_missing(part_);
      close_part();
      continue;
    } else if (result != 0) {
      return fail(result);
    }
    if (const int result = read_header(); result != 0) return fail(result);
    read_ahead();
    read_lines();
    show(kDecoding);
    show_output();
    close_part();
  }
  if (!meta_ && recovery_.present())
    if (const int result = start_from_recovery(); result != 0) return fail(result);
  return complete();
}

// Created exclusively and locked: of two decodes of one set at the same
// time, the second finds the metafile taken. What an interrupted run left
// goes only now, once the set is there to take its place, and only after
// the overwrite question: an operator's own file may bear the name.
int decode_run::create_metafile() {
  const std::string leftover = existing_name("", metaname_);
  ask_overwrite(leftover);
  remove_leftover_metafile(leftover.c_str());
  unique_output meta = open_output(metaname_.c_str(), output_mode::exclusive);
  if (meta && lock_output(meta.get(), metaname_.c_str())) {
    meta_.reset(meta.release());  // an exclusive output is closed like any stream
    unfinished_.emplace(metaname_, meta_.get());
    std::setvbuf(meta_.get(), meta_buffer_.data(), _IOFBF, meta_buffer_.size());
    return 0;
  }
  if (meta || errno == EEXIST) {
    say_metafile_exists(metaname_);
    return decode_result::metafile_exists;
  }
  print(cant, metaname_.c_str());
  return decode_result::cant_open;
}

void decode_run::close_metafile() {
  if (std::fclose(meta_.release()) != 0) write_failed();
}

int decode_run::open_part() {
  part_name_ = part_file_name(base_, part_, parts_);
  if (scheduled_ < part_) {
    lines_ahead_[part_ % ahead_.slots()].set_file(*names_, part_name_);
    scheduled_ = part_;
  }
  part_lines& ahead = lines_ahead_[ahead_.wait(part_)];
  if (ahead.holds(dir_, part_name_) && ahead.whole()) {
    source_ = &ahead;
  } else {
    in_.reset(open_written(dir_, part_name_));
    if (!in_) in_.reset(std::fopen(names_->existing(part_name_).c_str(), "rb"));
    if (in_) std::setvbuf(in_.get(), in_buffer_.data(), _IOFBF, in_buffer_.size());
  }
  if (source_ ? !source_->found() : !in_) {
    if (parts_may_be_missing()) return kPartMissing;
    print("\a\n'%s': Not found. Break.\n", (dir_ + part_name_).c_str());
    print("\nYou must have all parts to be able to decode!\n");
    print("              ===\n");
    print("Get the missing files and try again.\n");
    return decode_result::cant_open;
  }
  return 0;
}

bool decode_run::other_part_present() {
  for (int part = 2; part <= kMaxParts; ++part)
    if (test_exist(names_->existing(part_file_name(base_, part, kMaxParts)).c_str()) == 0) return true;
  return false;
}

// A part file that is not there: every line of the part is missing.
void decode_run::mark_part_missing(int part) {
  const int current = part_, current_last = f_lines_;
  const std::string current_name = part_name_;
  part_ = part;
  part_name_ = part_file_name(base_, part, parts_);
  f_lines_ = last_line_of(part);
  print("\n'%s': Not found. Its lines are missing.\n", (dir_ + part_name_).c_str());
  mark_missing(0, f_lines_ + 1);
  part_ = current;
  f_lines_ = current_last;
  part_name_ = current_name;
}

int decode_run::read_header() {
  bool found = false;
  while (!found && read_line())
    found = is_header_line(line_) || repaired_as(line_, kRebuildHeader, is_canonical_header);
  if (!found) {
    print("\a'%s': QORVA-startline ", part_name_.c_str());
    print("not found. Break.\n");
    return decode_result::no_start_line;
  }
  // A repaired header must be one of this set, for the part expected here,
  // once the set is known.
  if (!frame_line_holds(line_))
    rebuild_line(line_, kRebuildHeader,
                 [this](const char* candidate) { return header_fits(candidate, reference_, part_); });
  if (!std::strstr(line_, kMarkerStart.data())) {
    print("\a\n'%s':\nBit 8 has been stripped! Can't decode.\n", part_name_.c_str());
    print("Please check all settings of your terminal and tnc regarding 8 bit transfer.\n");
    print("You will have to re-read '%s' from the mailbox\n", part_name_.c_str());
    print("after having corrected the settings.\n");
    return decode_result::bit8_stripped;
  }
  header_fields h;
  bool reference = false;
  if (const int result = check_header(h, reference); result != 0) return result;
  if (reference) {
    if (h.part == 1 && h.marker[kMarker.size()] == kExtendedName) skip_extended_filename();
    adopt_reference(h);
  }
  if (h.part != part_) {
    print("\a'%s': File does not contain part %03d. Break.\n", part_name_.c_str(), part_);
    return decode_result::wrong_part;
  }
  f_lines_ = last_line_of(part_);
  return meta_ ? 0 : start_metafile(part_);
}

void decode_run::adopt_reference(const header_fields& h) {
  std::strcpy(index_.full_name, index_.filename);
  rest_ = static_cast<int>(h.length % kLineBytes);
  if (rest_ == 0) rest_ = kLineBytes;
  parts_ = h.parts;
}

// With the first header read: the parts before it are missing.
int decode_run::start_metafile(int first_read) {
  if (name_metafile()) return decode_result::metafile_exists;
  if (const int result = create_metafile(); result != 0) return result;
  print("File         Pt# of# Errors Rebuilt   Status\n");
  show(kDecoding);
  for (int part = 1; part < first_read; ++part) mark_part_missing(part);
  return 0;
}

// No part of the set is here: its recovery parts describe it.
int decode_run::start_from_recovery() {
  const recovery_header& set = recovery_.header();
  header_fields h;
  h.part = 1;
  h.parts = set.parts;
  std::snprintf(h.filename, sizeof h.filename, "%s", to_lower(set.hdrname).c_str());
  h.length = set.length;
  h.splitsize = static_cast<std::uint16_t>(set.splitsize);
  if (!take_reference(h)) return decode_result::corrupted_header;
  adopt_reference(h);
  part_ = 1;
  part_name_ = part_file_name(base_, part_, parts_);
  f_lines_ = last_line_of(part_);
  return start_metafile(parts_ + 1);
}

// reference: the header sets what the others must agree on. That is part
// 1's header, or, with parts missing, the first header read; it is taken
// only when its checks hold. Another header that fails them says nothing
// the reference has not said, when it agrees with it.
int decode_run::check_header(header_fields& h, bool& reference) {
  bool corrupted = !read_complete_header(line_, h);
  for (char* c = h.filename; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  reference = h.part == 1 || (parts_may_be_missing() && reference_.parts == 0);
  if (reference && !frame_line_holds(line_)) corrupted = true;
  if (!corrupted && reference) corrupted = !take_reference(h);
  if (corrupted || !reference_.matches(h)) {
    print("'%s': Header is corrupted. Can't continue.\n", part_name_.c_str());
    return decode_result::corrupted_header;
  }
  return 0;
}

bool decode_run::metafile_exists() const {
  const std::string found = existing_name("", metaname_);
  if (!metafile_in_the_way(found.c_str())) return false;
  say_metafile_exists(found);
  return true;
}

// The metafile takes the name of the original file, which is also the name
// of the error report and of the correction files that come back: the loop
// closes whatever the parts were called. True when one of that name exists.
bool decode_run::name_metafile() {
  const std::string named = received_base_name(index_.filename) + ".qmf";
  if (named == metaname_) return false;
  metaname_ = named;
  return metafile_exists();
}

// The header of part 1 sets what the others must agree on. A header whose
// numbers the format cannot hold, or whose name leaves no plain file name
// in the current directory, is refused: received data chooses no directory.
bool decode_run::take_reference(const header_fields& h) {
  const std::string output = received_file_name(h.filename);
  if (output.empty() || h.part > h.parts || !set_numbers_hold(h.parts, h.length, h.splitsize)) return false;
  reference_ = {h.parts, h.filename, h.length, h.splitsize};
  std::snprintf(index_.filename, sizeof index_.filename, "%s", output.c_str());
  index_.length = static_cast<std::uint32_t>(h.length);
  index_.splitsize = h.splitsize;
  return true;
}

// The long name it carries is not used: the output keeps the header's name.
void decode_run::skip_extended_filename() {
  if (!read_line() || !mcrc(line_, 0))
    print("\nExtended Filename corrupted. Using filename from header.\n");
}

void decode_run::read_lines() {
  int last = -1;
  while (read_line()) {
    if (is_stop_line(line_)) {
      read_stop_line();
      break;
    }
    // The check, the repair and the bytes were worked out with the line;
    // repairs that only the part's bounds can tell apart are decided here.
    const part_line* line = current_;
    part_line within;
    if (line->repair == repair_result::several) {
      within = *line;
      work_out_within(within, f_lines_);
      line = &within;
    }
    if (!line->ok) {
      show(kRebuilding);
      if (!line->rebuilt()) {
        if (!repaired_as(line_, kRebuildStop, is_canonical_stop)) continue;
        read_stop_line();
        break;
      }
      ++rebuilt_;
      show(kDecoding);
    }
    const int number = line->number;
    // A repeat, a line out of order, or a number beyond this part: writing
    // it would put bytes where they do not belong.
    if (number <= last || number > f_lines_) continue;
    mark_missing(last + 1, number);
    put_bytes(meta_.get(), line->bytes, line_length(number));
    last = number;
  }
  mark_missing(last + 1, f_lines_ + 1);
}

void decode_run::read_stop_line() {
  if (index_.timestamp != 0 || !std::strchr(line_, '[')) return;
  bool taken = frame_line_holds(line_);
  if (!taken) {
    show(kRebuilding);
    taken = take_frame_line(line_, kRebuildStop, is_canonical_stop);
    show(kDecoding);
  }
  std::uint32_t timestamp;
  if (taken && read_stop_timestamp(line_, timestamp)) index_.timestamp = timestamp;
}

int decode_run::last_line_of(int part) const {
  return lines_in_part(part, parts_, index_.length, index_.splitsize) - 1;
}

// Missing lines are zero bytes in the metafile. A long run of them is
// passed over instead of written: the file system keeps it as a hole, so
// what headers claim takes no disk space until lines arrive.
void decode_run::mark_missing(int from, int to) {
  static const unsigned char zeros[kLineBytes] = {};
  long bytes = 0;
  for (int number = from; number < to; ++number) bytes += line_length(number);
  const bool hole = bytes >= kHoleBytes;
  // The file is kept as long as what it stands for: cut to its end, which
  // lengthens it by a hole.
  if (hole && (std::fseek(meta_.get(), bytes, SEEK_CUR) != 0 ||
               ftruncate(fileno(meta_.get()), std::ftell(meta_.get())) != 0))
    write_failed();
  for (int number = from; number < to; ++number) {
    show(kDecoding);
    ++lines_;
    index_.set_missing(global_line(number));
    if (!hole) put_bytes(meta_.get(), zeros, line_length(number));
    defect_ = true;
  }
}

int decode_run::complete() {
  settle_writes_behind();  // the decoded file is about to take its name
  part_ = parts_;
  show(kDone);
  if (recovery_.present()) restore_from_recovery();
  index_.lines_left = static_cast<std::int32_t>(lines_);
  const long size = std::ftell(meta_.get());
  if (!defect_ && size == static_cast<long>(index_.length)) return become_output(size);
  const int reported = defect_ ? report_missing_lines() : 0;
  if (defect_) write_index_info(meta_.get(), index_);
  close_metafile();
  unfinished_.reset();
  if (reported != 0) return reported;
  print("\n");
  if (!flag_) {
    print("\nDecoding of '%s' not successful.\n", index_.filename);
    if (static_cast<long>(index_.length / 620) < index_.lines_left) {
      print("\nWARNING:\n========\n");
      print("More than 10%% of all lines are corrupted! Are you sure, your communications\n");
      print("programm is set correctly to handle QORVA files (character conversion ect..)?\n");
      print("Maybe you didn't get parts of the files because of link failures?\n");
      print("Of course, the cause may lie with the originating source...\n\n");
    }
  }
  if (size == static_cast<long>(index_.length)) return decode_result::lines_missing;
  print("\nDecoded file has wrong length! Disk full?\n");
  print("This error should never have occured.....I hoped...\n");
  return decode_result::wrong_length;
}

void decode_run::restore_from_recovery() {
  const decoded_set set{reference_.parts, reference_.filename, reference_.length, reference_.splitsize,
                        index_.timestamp};
  if (!recovery_.fits(set)) {
    print("\nThe recovery parts are not of this set. Not used.\n");
    return;
  }
  if (index_.timestamp == 0) index_.timestamp = recovery_.header().timestamp;
  if (!defect_) return;
  const long restored = recovery_.restore(meta_.get(), metaname_, index_);
  lines_ -= restored;
  defect_ = lines_ > 0;
  print("\n%ld lines restored from the recovery parts", restored);
  if (defect_) print(", %ld still missing", lines_);
  print(".\n");
}

// The error report comes before the metafile's index info: while the
// metafile has none, a run that stops leaves a metafile that the next
// decode replaces, and once it has, its report is complete. A refused
// question keeps what was decoded, the metafile with its index info, from
// which the report can be written later.
int decode_run::report_missing_lines() {
  const std::string report = error_report_name(index_);
  if (!report.empty() && !may_overwrite(report)) {
    write_index_info(meta_.get(), index_);
    close_metafile();
    unfinished_.reset();
    end_program(10);
  }
  return write_error_report(index_);
}

// The complete metafile becomes the output file. It stays open, and so
// locked, until it has: a refused question removes it.
int decode_run::become_output(long size) {
  if (std::fflush(meta_.get()) != 0) write_failed();
  // The overwrite question edits the name in a buffer of at most 12
  // characters; a reduced 8.3 name always fits it.
  char output[kHeaderNameWidth + 1];
  const std::size_t length = strnlen(index_.filename, kHeaderNameWidth);
  std::memcpy(output, index_.filename, length);
  output[length] = '\0';
  // An original named like its own metafile is already in place; replace()
  // would delete it before the rename.
  if (metaname_ == output) {
    if (index_.timestamp != 0) set_filetime(meta_.get(), index_.timestamp);
  } else {
    test_file(nullptr, output, 1, kHeaderNameWidth);
    replace(output, metaname_.c_str(), index_.timestamp);
  }
  unfinished_.reset();
  close_metafile();
  print("\n");
  print("\nDecoding successful! '%s', %ld bytes.\n", output, size);
  return 0;
}

}  // namespace

int decode_file(const char* name, int flag, std::string* metafile) {
  // The run holds the 16 KB bitmap; keep it off the stack.
  const auto run = std::make_unique<decode_run>(flag);
  const int result = run->decode(name);
  if (metafile) *metafile = run->metafile();
  return result;
}

void progress(const char* filename, int part, int of_parts, long errors, long rebuilt,
              const char* status) {
  // "%-12s %3d %3d %6ld  %6ld   %-30s\r" by hand. The first three columns
  // stay the same for every row of a part and are kept.
  static struct {
    std::string filename;
    int part = -1, of_parts = -1;
    row_text columns;
    row_text row;
  } kept;
  if (part != kept.part || of_parts != kept.of_parts || kept.filename != filename) {
    kept.filename = filename;
    kept.part = part;
    kept.of_parts = of_parts;
    kept.columns.clear();
    kept.columns.left(filename, kHeaderNameWidth).add(" ").right(part, 3).add(" ").right(of_parts, 3).add(" ");
  }
  char counts[2 * right_room(6) + 5];
  char* end = put_right(counts, errors, 6);
  end = std::copy_n("  ", 2, end);
  end = put_right(end, rebuilt, 6);
  end = std::copy_n("   ", 3, end);
  kept.row.clear();
  kept.row.add(kept.columns.view()).add(std::string_view(counts, end)).left(status, 30).add("\r");
  print_text(kept.row.view());
}

}  // namespace engine
