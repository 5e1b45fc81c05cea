// Applies correction files to a metafile: each line a correction file
// carries goes into its place, and when no line is missing any more the
// metafile becomes the original file, with its original file time.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/block_patcher.h"
#include "engine/checked_write.h"
#include "engine/checksum_line.h"
#include "engine/code.h"
#include "engine/decoder.h"
#include "engine/engine.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/line_check.h"
#include "engine/metafile.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/output.h"
#include "engine/overwrite.h"
#include "engine/rebuild.h"
#include "engine/received_name.h"
#include "engine/row_text.h"
#include "engine/run_state.h"
#include "engine/text_files.h"

namespace engine {

namespace {

// What a correction file's title says about the original file:
// "QORVA correction: NAME.EXT 20000 08A [5A3B2C1D]".
struct correction_title {
  char filename[kHeaderNameWidth + 1] = "";
  long length = 0;          // 0: not given
  std::uint16_t lines = 0;  // lines per part; 0: not given
  std::uint32_t timestamp = 0;
};

// False when the title names no file that could have a metafile here. line
// begins with the title.
bool parse_title(const char* line, correction_title& title) {
  char lines[kReadWidth + 1] = "";
  unsigned long time = 0;
  int fields = std::sscanf(line + kCorrectionTitle.size(), " %12s %ld %80s [%lx]", title.filename, &title.length,
                           lines, &time);
  title.lines = get_hex(lines);
  title.timestamp = static_cast<std::uint32_t>(time);
  return fields >= 1 && !received_base_name(title.filename).empty();
}

// The text after a line's first two characters (" P" or " L").
const char* after_prefix(const char* line) { return line + std::min<std::size_t>(std::strlen(line), 2); }

class corrector {
 public:
  corrector(const char* name, const char* set_metafile)
      : set_metafile_(set_metafile ? set_metafile : "") {
    path_parts path = split_path(name);
    name_ = existing_name(path.dir, path.name + path.ext);
    dir_ = path.dir;
    base_ = part_base_name(path.name);
    ext_ = part_extension(path.ext);
  }

  int run() {
    print("\n-------------\nCorrecting...\n-------------\n\n");
    const bool sequence = strcasecmp(ext_.c_str(), "cor") == 0;
    for (int number = 0; number <= kLastContinuation; ++number) {
      std::string file = name_;
      if (number > 0) {
        file = existing_name(dir_, correction_file_name(base_, number));
        if (!sequence || test_exist(file.c_str()) != 0) break;
      }
      if (meta_ && index_.lines_left <= 0) break;
      if (int result = apply(file)) return result;
    }
    return finish();
  }

 private:
  // Works one correction file through: 0 to go on with the next one, else
  // the result that ends the run.
  int apply(const std::string& file) {
    if (int result = verify_checksum(file)) return result;
    unique_file cor(std::fopen(file.c_str(), "rb"));
    if (!cor) {
      print(cant, file.c_str());
      return correct_result::cant_open;
    }
    correction_title title;
    if (!read_title(cor.get(), title)) {
      print("\a\n'%s': invalid correction file. Break.\n", file.c_str());
      return 0;
    }
    if (!meta_) {
      if (!belongs_to_set(title, file)) return 0;
      if (int result = open_metafile(title)) return result;
    }
    if (!relates(title)) {
      print("\a\nCorrection file '%s.%s' and metafile '%s' do not relate\n", base_.c_str(), ext_.c_str(),
            meta_name_.c_str());
      print(" to the same original file!\n");
      return 0;
    }
    if (!times_agree(title)) {
      print("\aWARNING! The timestamps in the metafile and the correction file\n");
      print("'%s.%s' differ!\n", base_.c_str(), ext_.c_str());
      // A copy, an unpacked archive or a backup gives the sender's file a
      // new time: "-f" goes ahead, the lines still checked one by one.
      if (!force) {
        print("If you still want to go ahead with the correction, call QORVA again\n");
        print("with the addition of the '-f' option (force usage).\n");
      }
      print("Bear in mind, that this can cause irreparable damage to the metafile!\n");
      print("Use at own risk.\n");
      if (!force) return correct_result::times_differ;
    }
    show(file);
    walk_body(cor.get(), title.lines != 0 ? title.lines : index_.splitsize, file);
    show_output();
    return 0;
  }

  // A correction file is used only with its checksum line, and only when it
  // holds: nothing switches this off.
  static int verify_checksum(const std::string& file) {
    int checked = verify_crc_line(file.c_str(), kCorrectionChecksum);
    if (checked == crc_result::no_checksum) {
      print("\n\aIf you want to use this cor-file anyway, run QORVA again\n");
      print("with the '-F' option (force usage). Bear in mind, that this can\n");
      print("cause irreparable damage to the metafile! Use at own risk.\n");
      return correct_result::unusable;
    }
    return checked;
  }

  bool relates(const correction_title& title) const {
    return strcasecmp(title.filename, index_.filename) == 0 &&
           (title.length == 0 || title.length == static_cast<long>(index_.length));
  }

  // Beside a decoded set only the correction files of that set are applied:
  // one that names another original must not fill that file's metafile.
  bool belongs_to_set(const correction_title& title, const std::string& file) const {
    const std::string named = metafile_of(title);
    if (set_metafile_.empty() || strcasecmp(named.c_str(), set_metafile_.c_str()) == 0) return true;
    print("\a\nCorrection file '%s' is for '%s', not for metafile '%s'. Not applied.\n", file.c_str(),
          received_file_name(title.filename).c_str(), set_metafile_.c_str());
    return false;
  }

  static std::string metafile_of(const correction_title& title) {
    return received_base_name(title.filename) + ".qmf";
  }

  // A time of 0 is no time at all.
  bool times_agree(const correction_title& title) const {
    return title.timestamp == 0 || index_.timestamp == 0 || title.timestamp == index_.timestamp;
  }

  static bool read_title(std::FILE* cor, correction_title& title) {
    char line[kReadWidth + 1];
    while (my_fgets(line, kReadWidth, cor))
      if (std::strncmp(line, kCorrectionTitle.data(), kCorrectionTitle.size()) == 0) return parse_title(line, title);
    return false;
  }

  // The metafile is named after the original file of the first usable
  // correction file, and stays open for all of them.
  int open_metafile(const correction_title& title) {
    meta_name_ = existing_name("", metafile_of(title));
    meta_.reset(open_for_update(meta_name_.c_str()));
    if (!meta_) {
      print(cant, meta_name_.c_str());
      return correct_result::cant_open;
    }
    // Locked, so that no decode takes it for a leftover while its index
    // info is away.
    if (!lock_output(meta_.get(), meta_name_.c_str())) {
      print("\a\n'%s': in use by another run. Break.\n", meta_name_.c_str());
      meta_.reset();
      return correct_result::cant_open;
    }
    if (read_index(meta_.get(), index_) != 0 || (output_ = received_file_name(index_.filename)).empty()) {
      print("\aInvalid index info.\n");
      meta_.reset();
      return correct_result::unusable;
    }
    lines_ = (index_.length + kLineBytes - 1) / kLineBytes;
    lines_out_ = std::make_unique<block_patcher>(fileno(meta_.get()), index_.length);
    return 0;
  }

  // Body lines: " Pxx:" sets the part (" P00:" ends the body), " Lxxx:"
  // names the line whose encoded form follows on the next line.
  void walk_body(std::FILE* cor, std::uint64_t lines_per_part, const std::string& file) {
    char label[kReadWidth + 1];
    char line[kLineBuffer + 1];  // room for the trimmed line's "\n"
    std::uint64_t part = 0;
    while (my_fgets(label, kReadWidth, cor)) {
      if (label[0] == ' ' && label[1] == 'P') {
        part = get_hex(after_prefix(label));
        if (part == 0 || !my_fgets(label, kReadWidth, cor)) return;
      }
      const int number = get_hex(after_prefix(label));
      if (!my_fgets(line, kReadWidth, cor)) return;
      if (part == 0 || static_cast<std::uint64_t>(number) >= lines_per_part) continue;  // no place in a part
      const std::uint64_t g = (part - 1) * lines_per_part + number;
      if (g >= lines_ || g >= kBitmapLines || !index_.missing(static_cast<std::uint32_t>(g))) continue;
      if (!usable(line, number)) continue;
      write_line(static_cast<std::uint32_t>(g), line);
      show(file);
    }
  }

  // Taken as the decoder takes a line, repaired when one repair carries
  // the number its label gives.
  static bool usable(char* line, int number) {
    trim_received_line(line);
    int carried;
    if (data_line_holds(line, carried)) return carried == number;
    return rebuild_line(line, kRebuildData, numbered(number)) == repair_result::one;
  }

  // The lines go into blocks of the metafile, written back a block at a
  // time; the stream itself only reads and writes the index info.
  void write_line(std::uint32_t g, const char* line) {
    int length = kLineBytes;
    if (g == lines_ - 1 && index_.length % kLineBytes != 0) length = index_.length % kLineBytes;
    unsigned char bytes[kLineBytes];
    decode_data_line(line, bytes);
    if (!lines_out_->put(static_cast<off_t>(g) * kLineBytes, bytes, length)) write_failed();
    index_.set_present(g);
    --index_.lines_left;
  }

  // "Processing '%s'. Missing lines left: %ld      \r", built by hand: one
  // row for every line applied.
  void show(const std::string& file) {
    row_.clear();
    row_.add("Processing '").add(file).add("'. Missing lines left: ");
    row_.right(index_.lines_left, 0).add("      \r");
    print_text(row_.view());
  }

  int finish() {
    print("\n");
    if (!meta_) {
      print("\a'%s': no usable correction file. Break.\n", name_.c_str());
      return correct_result::unusable;
    }
    if (!lines_out_->flush()) write_failed();
    if (index_.lines_left > 0) {
      write_index_info(meta_.get(), index_);
      close_metafile();
      w_index_err(index_, 1);
      print("\nCorrection of %s not successful.\n", output_.c_str());
      return correct_result::lines_missing;
    }
    // Asked while the metafile keeps index info (saying that no line is
    // missing): after a refusal the next run completes it.
    write_index_info(meta_.get(), index_);
    char output[kHeaderNameWidth + 1];
    std::snprintf(output, sizeof output, "%s", output_.c_str());
    test_file(nullptr, output, 1, kHeaderNameWidth);
    place_original(output);
    close_metafile();
    print("\nCorrection successful! '%s', %ld bytes.\n", output, static_cast<long>(index_.length));
    mark_success();
    return correct_result::complete;
  }

  // The original is copied out of the metafile into a file that takes its
  // name complete and dated; the metafile, whose index info says that no
  // line is missing, goes only then. A run that stops before leaves it for
  // the next run to complete. Where no such file can be made (or the
  // original is named like its metafile), the metafile is cut to the
  // original and renamed, as it always was.
  void place_original(const char* output) {
    if (output != meta_name_) {
      staged_output original(output);
      if (original.unnamed()) {
        if (!copy_bytes(fileno(meta_.get()), fileno(original.get()), index_.length)) write_failed();
        if (index_.timestamp != 0) set_filetime(original.get(), index_.timestamp);
        if (original.commit() != 0) write_failed();
        std::remove(meta_name_.c_str());
        return;
      }
    }
    if (std::fflush(meta_.get()) != 0 || ftruncate(fileno(meta_.get()), index_.length) != 0) write_failed();
    replace(output, meta_name_.c_str(), index_.timestamp);
  }

  void close_metafile() {
    if (std::fclose(meta_.release()) != 0) write_failed();
  }

  std::string name_;
  std::string set_metafile_;  // empty: the metafile the titles name
  std::string dir_, base_, ext_;  // of the name given; base and extension cleaned
  m_index index_{};
  unique_file meta_;
  std::string meta_name_;
  std::string output_;  // the original file's name, a plain name here
  std::uint64_t lines_ = 0;  // lines of the original file
  std::unique_ptr<block_patcher> lines_out_;  // after meta_: flushed before it closes
  row_text row_;
};

}  // namespace

int correct_meta(const char* name, const char* set_metafile) {
  // The corrector holds the 16 KB bitmap; keep it off the stack.
  return std::make_unique<corrector>(name, set_metafile)->run();
}

}  // namespace engine
