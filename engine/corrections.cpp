// Correction files: the lines an error report lists as missing, re-encoded
// from the original file, so that the receiver can complete its metafile
// without getting every part again.
//
// A set is NAME.cor, then NAME.c01 ... NAME.cff. Every file of the set:
//   " go_text. NAME.COR"
//   "QORVA correction: NAME.EXT <length> <lines per part, %03X>[ [<time>]]"
//   " P01:"        a part line, then for each listed line of that part
//   " L00A:"       a line label, followed by the data line exactly as the
//                  part file holds it
//   " P00:"        the end of the body
//   "CRC XXXX"     over the title line through " P00:"
//   " stop_text."  and the end text, when one was given

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/string_format.h"
#include "engine/checksum_line.h"
#include "engine/code.h"
#include "engine/encoder.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/output.h"
#include "engine/overwrite.h"
#include "engine/received_name.h"
#include "engine/run_state.h"
#include "engine/text_files.h"

namespace engine {

namespace {

// The title may carry a long name between slashes; read it whole.
constexpr int kTitleWidth = 400;
constexpr std::size_t kTitlePrefix = kReportTitle.size() + 1;  // the title and its blank
constexpr std::uint16_t kListEnd = 0xFFF;

constexpr long kDefaultLimit = 140 * kDiskLine;
constexpr int kMaxFiles = kLastContinuation + 1;  // NAME.cor, then NAME.c01 to NAME.cff

const char* const notsame = "\aFilesize in %s differs from the original file!\nBreak.\n";
const char* const kInvalidReport = "\a'%s': invalid error report. Break.\n";
const char* const kWriteError = "\n\aWrite error. Break.\n";

// What the title line of an error report says about the original file:
// "QORVA error report: NAME.EXT 08A[ /long name/] 20000".
struct report_title {
  std::string name;  // reduced to a plain 8.3 name; empty when none is left
  std::uint16_t lines = 0;
  long length = 0;  // 0: not given
};

report_title parse_title(const char* line) {
  const char* p = line + std::min<std::size_t>(std::strlen(line), kTitlePrefix);
  auto skip_blanks = [&p] {
    while (*p == ' ' || *p == '\t') ++p;
  };
  auto take_word = [&p, &skip_blanks] {
    skip_blanks();
    const char* start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    return std::string_view(start, static_cast<std::size_t>(p - start));
  };
  report_title title;
  // Reduced as a name from a part header is: a plain 8.3 name here.
  title.name = received_file_name(take_word().substr(0, kHeaderNameWidth));
  // Each field is a word of its own: "000" must not reach into the length.
  title.lines = get_hex(std::string(take_word()).c_str());
  skip_blanks();
  if (*p == '/') {
    const char* close = std::strchr(p + 1, '/');
    p = close ? close + 1 : p + std::strlen(p);
  }
  title.length = std::strtol(p, nullptr, 10);
  return title;
}

// The report stream is left right after the title line.
bool read_title(std::FILE* report, report_title& title) {
  char line[kTitleWidth + 1];
  while (my_fgets(line, kTitleWidth, report)) {
    if (std::strncmp(line, kTitleWord.data(), kTitleWord.size()) != 0) continue;
    title = parse_title(line);
    return true;
  }
  return false;
}

bool ends_in_separator(std::string_view path) {
  return !path.empty() && (path.back() == '/' || path.back() == '\\' || path.back() == ':');
}

// searchbin names the original file itself, or the directory to look in.
std::string original_path(const char* searchbin, const std::string& reported) {
  if (!searchbin || !*searchbin) return existing_name("", reported);
  std::string bin = searchbin;
  std::error_code error;
  if (ends_in_separator(bin)) return existing_name(bin, reported);
  if (std::filesystem::is_directory(bin, error)) return existing_name(bin + "/", reported);
  return bin;
}

long file_length(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

// How large the size counter of one file may grow: as many 71-byte lines as
// a part file of the block size holds.
long size_limit(std::int32_t blocksize) {
  if (blocksize == kDefaultBlocksize || blocksize > kPartsRequest) return kDefaultLimit;
  return static_cast<long>(blocksize) / kLineBytes * kDiskLine;
}

// The two lines every file of the set begins with; the title gives the
// length and time of the original as found here.
std::string header_block(const std::string& base, const report_title& title, long length,
                         std::uint32_t ftimestamp) {
  std::string block = text_file_start(correction_file_name(base, 0));
  block += kCorrectionTitle;
  block += common::format(" %s %ld %03X", to_upper(title.name).c_str(), length, title.lines);
  if (ftimestamp != 0) block += common::format(" [%lX]", static_cast<unsigned long>(ftimestamp));
  return block + "\n";
}

// The files of one set, written one after the other in text mode; each is
// complete, closing lines and checksum, before the next one is begun.
class correction_set {
 public:
  correction_set(std::string base, std::string header_block)
      : base_(std::move(base)), header_block_(std::move(header_block)) {}

  // Creates the next file and writes the header block: 0, or the result
  // that ends the run.
  int begin_file() {
    if (files_ == kMaxFiles) {
      print("\aMore than %d correction files would be needed. Break.\n", kMaxFiles);
      return correction_files_result::too_many_files;
    }
    const std::string name = correction_file_name(base_, files_++);
    ask_overwrite(name);
    file_.emplace(name);
    if (!file_->get()) {
      print("\a\n'%s': Can't create. Break.\n", name.c_str());
      return correction_files_result::failed;
    }
    text_.clear();
    size_ = 0;
    put(header_block_);
    print("Compiling: '%s'\r", name.c_str());
    return 0;
  }

  // Adds text, whose "\n" are written as CR LF; the size counter takes its
  // characters and one more, the way the size on disk was once estimated.
  void put(std::string_view text) {
    text_ += text;
    size_ += static_cast<long>(text.size()) + 1;
  }

  // Closes the body, the checksum line and the file: 0, or the result that
  // ends the run (the broken file is removed).
  int end_file() {
    put(kCorrectionEnd);
    put(text_file_ending());
    const bool written = write_guarded_text(*file_, text_, kCorrectionChecksum);
    file_.reset();
    if (written) return 0;
    print(kWriteError);
    return correction_files_result::failed;
  }

  long size() const { return size_; }

 private:
  std::string base_;
  std::string header_block_;
  std::optional<staged_output> file_;  // the file being written, named once complete
  std::string text_;                   // its text so far
  int files_ = 0;
  long size_ = 0;
};

// One run over the report's missing-line list: the report stream sits right
// after the title line.
class correction_run {
 public:
  correction_run(const char* report, std::FILE* list, std::FILE* original, const std::string& original_name,
                 long length, std::uint16_t corrlines)
      : report_(report), list_(list), original_(original), original_name_(original_name), length_(length),
        corrlines_(corrlines) {}

  // Writes the whole set: 0, or the result that ends the run.
  int write(correction_set& set, long limit) {
    std::uint16_t corrpart;
    if (!next_part(corrpart) || corrpart == 0) return invalid();
    if (int result = set.begin_file()) return result;
    put_part_line(set, corrpart);
    for (;;) {
      std::uint16_t corrline;
      if (!next_number(corrline)) return invalid();
      bool part_begins = false;
      if (corrline == kListEnd) {
        if (!next_part(corrpart)) return invalid();
        if (corrpart == 0) {
          read_report_time();
          print("\n");
          return set.end_file();
        }
        if (!next_number(corrline)) return invalid();
        part_begins = true;
      }
      if (set.size() > limit) {
        if (int result = set.end_file()) return result;
        if (int result = set.begin_file()) return result;
        part_begins = true;
      }
      if (part_begins) put_part_line(set, corrpart);
      if (int result = put_line(set, corrpart, corrline)) return result;
    }
  }

  std::uint32_t report_time() const { return report_time_; }

 private:
  bool next_word() { return std::fscanf(list_, "%80s", word_) == 1; }

  bool next_number(std::uint16_t& number) {
    if (!next_word()) return false;
    number = get_hex(word_);
    return true;
  }

  // A part number, or 0 for the word that ends the list.
  bool next_part(std::uint16_t& part) { return next_number(part) && part <= kMaxParts; }

  // The word after the last "FFF" is the timestamp in brackets; the "00"
  // line of a report without one leaves it 0.
  void read_report_time() {
    unsigned long time = 0;
    if (std::sscanf(word_, "[%lx]", &time) == 1) report_time_ = static_cast<std::uint32_t>(time);
  }

  int invalid() const {
    print(kInvalidReport, report_);
    return correction_files_result::invalid_report;
  }

  static void put_part_line(correction_set& set, int corrpart) {
    char text[16];
    std::snprintf(text, sizeof text, " P%02x:\n", corrpart);
    set.put(text);
  }

  // The label and the data line that part corrpart holds as line corrline.
  int put_line(correction_set& set, int corrpart, int corrline) {
    char label[16];
    std::snprintf(label, sizeof label, " L%03X:\n", corrline);
    set.put(label);
    long offset = (static_cast<long>(corrpart - 1) * corrlines_ + corrline) * kLineBytes;
    unsigned char bytes[kLineBytes] = {};
    if (offset >= length_ || std::fseek(original_, offset, SEEK_SET) != 0 ||
        std::fread(bytes, 1, kLineBytes, original_) == 0) {
      print("\aLine %03X of part %02X lies beyond the end of '%s'!\nBreak.\n", corrline, corrpart,
            original_name_.c_str());
      return correction_files_result::not_the_original;
    }
    char line[kLineBuffer];
    encode_data_line(line, bytes, corrline);
    set.put(std::string(line) + "\n");
    return 0;
  }

  const char* report_;
  std::FILE* list_;
  std::FILE* original_;
  const std::string& original_name_;
  long length_;
  long corrlines_;
  char word_[kReadWidth + 1] = "";  // the "%80s" of next_word()
  std::uint32_t report_time_ = 0;
};

}  // namespace

int make_correction_files(const char* report, std::int32_t blocksize, const char* searchbin, int part) {
  if (part != 0 && part != 1) return correction_files_result::failed;
  if (blocksize < 0) {  // no size limit can be made of it
    print("\aInvalid block size %ld. Break.\n", static_cast<long>(blocksize));
    return correction_files_result::failed;
  }
  int checked = verify_crc_line(report, kReportChecksum);
  if (checked != crc_result::ok && checked != crc_result::no_checksum) return checked;

  unique_file list(std::fopen(report, "rb"));
  if (!list) {
    print(cant, report);
    return correction_files_result::cant_open;
  }
  report_title title;
  if (!read_title(list.get(), title)) {
    print(kInvalidReport, report);
    return correction_files_result::invalid_report;
  }
  if (title.name.empty()) {
    print("\a'%s': the error report names no usable file. Break.\n", report);
    return correction_files_result::invalid_report;
  }
  // The lines per part place every listed line in the original: without
  // them the lines of part 1 would be sent under the numbers of later parts.
  if (title.lines == 0 || title.lines > kMaxLines) {
    print(kInvalidReport, report);
    return correction_files_result::invalid_report;
  }

  std::string path = original_path(searchbin, title.name);
  unique_file original(std::fopen(path.c_str(), "rb"));
  if (!original) {
    print("\a'%s' not found. Break.\n", path.c_str());
    return correction_files_result::cant_open;
  }
  std::uint32_t ftimestamp = get_filetime(original.get());
  long length = file_length(original.get());
  // Without a length that matches, a report could name any file here (a
  // mailbox's MAIL.IN) and have its lines sent out.
  if (title.length == 0) {
    print("\aNo filesize in the error report: it cannot be checked against the original file!\nBreak.\n");
    return correction_files_result::not_the_original;
  }
  if (title.length != length) {
    print(notsame, "error report");
    return correction_files_result::not_the_original;
  }

  print("\n---------------------------\nCreating correction file...\n---------------------------\n\n");
  const std::string base = received_base_name(title.name);
  correction_set set(base, header_block(base, title, length, ftimestamp));
  correction_run run(report, list.get(), original.get(), path, length, title.lines);
  if (int result = run.write(set, size_limit(blocksize))) return result;

  if (run.report_time() != 0 && run.report_time() != ftimestamp)
    print("\aWarning: Timestamp in error report differs from the original file!\n");
  mark_success();
  return correction_files_result::set_written;
}

}  // namespace engine
