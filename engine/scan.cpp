#include "engine/scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/capture.h"
#include "engine/checked_write.h"
#include "engine/current_listing.h"
#include "engine/decoder.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/metafile.h"
#include "engine/name_lookup.h"
#include "engine/operations.h"
#include "engine/output.h"
#include "engine/overwrite.h"
#include "engine/piece_writer.h"
#include "engine/received_file.h"
#include "engine/received_name.h"
#include "engine/run_state.h"
#include "engine/text_files.h"
#include "engine/work_ahead.h"
#include "engine/writes_behind.h"

namespace engine {
namespace {

constexpr int kNothingFound = 3;
constexpr int kCantOpen = 2;
constexpr int kPartsMissing = 2;  // as the decoder's result for a part not found

// The first result that is not a success is the scan's.
class scan_status {
 public:
  void note(int result) {
    if (status_ == 0) status_ = result;
  }
  int value() const { return status_; }

 private:
  int status_ = 0;
};

// "001-003 005 007-010": part numbers as the headers write them.
std::string number_ranges(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    char range[16];
    if (j == i)
      std::snprintf(range, sizeof range, "%03d", numbers[i]);
    else
      std::snprintf(range, sizeof range, "%03d-%03d", numbers[i], numbers[j]);
    if (!text.empty()) text += ' ';
    text += range;
    i = j + 1;
  }
  return text;
}

// One set of parts: what its first part found says of it, and the copy
// kept of each part (the one with fewer lines lost; the first of equals).
struct received_set {
  const found_part* reference;
  std::vector<const found_part*> copies;  // index part - 1; null: not found
  std::vector<int> lost;                   // of the copy kept; -1: not counted
  bool written = true;
  bool lacks_parts = false;  // neither found nor here already
  int lines = 0;             // possible data lines in the copies kept
  bool parts_here = false;   // from an earlier scan
  bool has_recovery = false;  // recovery parts were found for it

  explicit received_set(const found_part& first)
      : reference(&first),
        copies(static_cast<std::size_t>(first.parts), nullptr),
        lost(static_cast<std::size_t>(first.parts), -1) {}

  bool holds(const found_part& part) const {
    const found_part& r = *reference;
    return part.filename == r.filename && part.parts == r.parts && part.length == r.length &&
           part.splitsize == r.splitsize &&
           (part.timestamp == 0 || r.timestamp == 0 || part.timestamp == r.timestamp);
  }
  // Lines are counted only for a part that came more than once.
  void keep(const found_part& part) {
    const std::size_t at = static_cast<std::size_t>(part.part - 1);
    if (!copies[at]) {
      copies[at] = &part;
      return;
    }
    if (lost[at] < 0) lost[at] = lines_lost(*copies[at]);
    const int other = lines_lost(part);
    if (other < lost[at]) {
      copies[at] = &part;
      lost[at] = other;
    }
  }
  int parts_found() const {
    return static_cast<int>(std::count_if(copies.begin(), copies.end(), [](const found_part* p) { return p; }));
  }
  std::string part_name(int part) const { return part_file_name(reference->base, part, reference->parts); }
  std::string first_part_name() const { return part_name(1); }
};

// Adds every regular file under dir to files; false when a directory
// cannot be read. The type the directory gives is taken where it gives one:
// a store of thousands of messages is not looked at twice.
bool add_files_under(const std::string& dir, std::vector<std::string>& files) {
  DIR* listing = opendir(dir.c_str());
  if (!listing) return false;
  bool ok = true;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + (dir.back() == '/' ? "" : "/") + entry->d_name;
    unsigned char type = entry->d_type;
    if (struct stat info; type == DT_UNKNOWN && lstat(path.c_str(), &info) == 0)
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    if (type == DT_REG) files.push_back(path);
    if (type == DT_DIR && !add_files_under(path, files)) ok = false;
    if (!ok) break;
  }
  closedir(listing);
  return ok;
}

// The files to read: each name given, and for a directory every regular
// file under it in name order. Links under a directory are not followed:
// nothing outside the directory given is read.
std::vector<std::string> files_under(const std::vector<std::string>& names) {
  std::vector<std::string> files;
  for (const std::string& name : names) {
    std::error_code error;
    if (!std::filesystem::is_directory(name, error)) {
      files.push_back(name);
      continue;
    }
    std::vector<std::string> found;
    if (!add_files_under(name, found)) {
      files.push_back(name);  // read() says it cannot be opened
      continue;
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

class station {
 public:
  int run(const std::vector<std::string>& names) {
    print("\n--------\nScanning\n--------\n\n");
    for (const std::string& file : files_under(names)) read(file);
    print_totals();
    if (found_.parts.empty() && found_.texts.empty() && found_.recovery.empty()) {
      print("\aNo QORVA part, error report or correction file found.\n");
      status_.note(kNothingFound);
      return status_.value();
    }
    group_parts();
    here_ = names_here();
    current_listing listing;
    listing_ = &listing;
    const std::int64_t bytes = found_bytes();
    std::optional<writes_behind> behind;
    if (writing_behind_pays(bytes)) behind_ = &behind.emplace();
    {
      piece_writer writer(bytes);
      writer_ = &writer;
      for (received_set& set : sets_) write_set(set);
      write_lone_recovery();
      write_reports();
      write_corrections();
      writer.finish();  // the decoder reads every file whole
      writer_ = nullptr;
    }
    if (behind_) behind_->close();
    for (received_set& set : sets_) {
      decode(set);
      stop_writing_behind();
    }
    for (const std::string& base : lone_recovery_) decode_from_recovery(base);
    apply_corrections();
    listing_ = nullptr;
    return status_.value();
  }

 private:
  void read(const std::string& file) {
    received_file& received = *files_.emplace_back(std::make_unique<received_file>());
    if (const received_file::opened opened = received.open(file, read_buffer_); opened != received_file::opened::ok) {
      if (opened == received_file::opened::too_long)
        print("\a'%s': not a regular file, and longer than %zu MB; not scanned.\n", file.c_str(),
              received_file::kLongestRead >> 20);
      else
        print(cant, file.c_str());
      files_.pop_back();
      status_.note(kCantOpen);
      return;
    }
    const std::size_t parts = found_.parts.size(), texts = found_.texts.size();
    const std::size_t last_pieces = parts == 0 ? 0 : found_.parts.back().text.size();
    const int stripped = found_.stripped_headers;
    read_capture(received.text(), found_);
    ++files_read_;
    bytes_read_ += static_cast<std::int64_t>(received.text().size());
    // Nothing points into a file without pieces: ordinary mail is let go
    // at once, and memory does not grow with the store.
    if (found_.parts.size() == parts && found_.texts.size() == texts &&
        (parts == 0 || found_.parts.back().text.size() == last_pieces)) {
      files_.pop_back();
    } else {
      file_of_part_.resize(found_.parts.size(), files_.size() - 1);
      const std::string_view text = received.text(), kept = received.keep();
      if (kept.data() != text.data()) move_pieces(found_, parts == 0 ? 0 : parts - 1, text, kept);
      received.let_go();  // until its pieces are written
    }
    if (found_.stripped_headers > stripped) {
      print("\a'%s': Bit 8 has been stripped (part headers: %d)! Can't decode them.\n", file.c_str(),
            found_.stripped_headers - stripped);
      print("Please check all settings of your terminal and tnc regarding 8 bit transfer.\n");
    }
  }

  void print_totals() const {
    const auto reports = std::count_if(found_.texts.begin(), found_.texts.end(),
                                       [](const found_text& t) { return t.kind == text_kind::error_report; });
    print("Read %zu files, %lld bytes: parts %zu, error reports %ld, correction files %ld", files_read_,
          static_cast<long long>(bytes_read_), found_.parts.size(), static_cast<long>(reports),
          static_cast<long>(found_.texts.size()) - static_cast<long>(reports));
    if (!found_.recovery.empty()) print(", recovery parts %zu", found_.recovery.size());
    print(".\n");
  }

  // Parts whose headers agree make one set. Of sets that would write the
  // same part files, the one with most parts found is kept: a stray piece
  // that came first never pushes the whole set aside.
  void group_parts() {
    std::vector<received_set> candidates;
    for (const found_part& part : found_.parts) {
      auto set = std::find_if(candidates.begin(), candidates.end(),
                              [&](const received_set& s) { return s.reference->base == part.base && s.holds(part); });
      if (set == candidates.end()) set = candidates.insert(candidates.end(), received_set(part));
      set->keep(part);
    }
    std::map<std::string, const received_set*> best;
    for (const received_set& set : candidates) {
      const received_set*& kept = best[set.reference->base];
      if (!kept || set.parts_found() > kept->parts_found()) kept = &set;
    }
    for (received_set& set : candidates) {
      if (best[set.reference->base] == &set) {
        sets_.push_back(std::move(set));
        continue;
      }
      for (const found_part* part : set.copies)
        if (part)
          print("\a'%s': part %03d of another file of that name; not used.\n",
                part_file_name(part->base, part->part, part->parts).c_str(), part->part);
    }
  }

  void write_set(received_set& set) {
    std::vector<int> found, here, missing;
    for (int part = 1; part <= set.reference->parts; ++part) {
      const found_part* copy = set.copies[static_cast<std::size_t>(part - 1)];
      const std::string name = set.part_name(part);
      if (copy) {
        set.written = write_piece(name, copy->text) && set.written;
        set.lines += copy->lines;
        found.push_back(part);
      } else {
        (here_.count(name) ? here : missing).push_back(part);
      }
    }
    writer_->finish();
    const std::vector<int> recovery = write_recovery(set.reference->base, set.reference, set.written);
    if (!behind_) let_go_of(set);  // else the decode that follows reads them
    print("'%s', %d parts: found %s", received_file_name(set.reference->filename).c_str(),
          set.reference->parts, number_ranges(found).c_str());
    if (!here.empty()) print("; here already %s", number_ranges(here).c_str());
    if (!missing.empty()) print("; missing %s", number_ranges(missing).c_str());
    if (!recovery.empty()) print("; recovery parts %s", number_ranges(recovery).c_str());
    print(".\n");
    if (!missing.empty()) print_map(set);
    set.has_recovery = !recovery.empty();
    set.lacks_parts = !missing.empty();
    set.parts_here = !here.empty();
  }

  // The pages of the files that hold the set's pieces, once they are
  // written and again once they are decoded: memory grows with the largest
  // set, not with the store. (A part cut between two files has its end in
  // the next.) Each file once: a capture holds all the parts of a set.
  void let_go_of(const received_set& set) const {
    std::vector<std::size_t> files;
    for (const found_part* copy : set.copies) {
      if (!copy) continue;
      const std::size_t file = file_of_part_[static_cast<std::size_t>(copy - found_.parts.data())];
      for (std::size_t f = file; f < std::min(file + 2, files_.size()); ++f) files.push_back(f);
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    for (const std::size_t f : files) files_[f]->let_go();
  }

  // What is lost at a glance, one character a part.
  void print_map(const received_set& set) {
    if (!map_told_) print("Map: + whole, r repaired, - lines missing, . missing, h here already.\n");
    map_told_ = true;
    std::string map;
    for (int part = 1; part <= set.reference->parts; ++part) {
      const found_part* copy = set.copies[static_cast<std::size_t>(part - 1)];
      if (!copy) {
        map += here_.count(set.part_name(part)) ? 'h' : '.';
        continue;
      }
      const line_tally tally = tally_lines(*copy);
      map += tally.lost > 0 ? '-' : tally.repaired > 0 ? 'r' : '+';
    }
    print("'%s' map: %s\n", received_file_name(set.reference->filename).c_str(), map.c_str());
  }

  // The recovery parts found for the set named base (of the shape of
  // reference, a part found of it, when there is one), each number once
  // (the first copy), written as BASE.q01 ...: their numbers. written is
  // cleared when one cannot be.
  std::vector<int> write_recovery(const std::string& base, const found_part* reference, bool& written) {
    std::vector<int> numbers;
    for (const found_recovery& piece : found_.recovery) {
      const recovery_header& h = piece.header;
      if (piece.base != base || std::find(numbers.begin(), numbers.end(), h.number) != numbers.end()) continue;
      if (reference && (h.parts != reference->parts || h.length != reference->length ||
                        h.splitsize != reference->splitsize))
        continue;
      const std::vector<std::string_view>& pieces = whole_text(piece.text);
      written = write_piece(recovery_file_name(base, h.number), pieces) && written;
      writer_->finish();
      numbers.push_back(h.number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  // Recovery parts of a set of which no part was found: enough of them
  // give the whole set.
  void write_lone_recovery() {
    std::vector<std::string> handled;  // each set once, whether its write worked or not
    for (const found_recovery& piece : found_.recovery) {
      const std::string& base = piece.base;
      if (std::any_of(sets_.begin(), sets_.end(), [&](const received_set& s) { return s.reference->base == base; }) ||
          std::find(handled.begin(), handled.end(), base) != handled.end())
        continue;
      handled.push_back(base);
      bool written = true;
      const std::vector<int> numbers = write_recovery(base, nullptr, written);
      print("'%s': no part found; recovery parts %s.\n", received_file_name(to_lower(piece.header.hdrname)).c_str(),
            number_ranges(numbers).c_str());
      if (written)
        lone_recovery_.push_back(base);
      else
        status_.note(kCantOpen);
    }
  }

  void decode_from_recovery(const std::string& base) {
    decoded_.push_back(base);
    status_.note(control_decode(base.c_str()));
  }

  // The last report of each name whose checksum holds, else the last one.
  void write_reports() {
    std::map<std::string, const found_text*> latest;
    for (const found_text& text : found_.texts) {
      if (text.kind != text_kind::error_report) continue;
      const found_text*& kept = latest[text.base];
      if (!kept || text.checksum_holds || !kept->checksum_holds) kept = &text;
    }
    for (const auto& [base, text] : latest) write_text(base + ".err", *text, "Error report");
  }

  // Each correction file once (the copy whose checksum holds), named in
  // the order of the lines they carry: NAME.cor, NAME.c01, NAME.c02 ...
  void write_corrections() {
    std::map<std::string, std::vector<const found_text*>> sets;
    for (const found_text& text : found_.texts) {
      if (text.kind != text_kind::correction) continue;
      std::vector<const found_text*>& files = sets[text.base];
      auto same = std::find_if(files.begin(), files.end(),
                               [&](const found_text* f) { return f->labels == text.labels; });
      if (same == files.end())
        files.push_back(&text);
      else if (text.checksum_holds && !(*same)->checksum_holds)
        *same = &text;
    }
    for (auto& [base, files] : sets) {
      std::stable_sort(files.begin(), files.end(),
                       [](const found_text* a, const found_text* b) { return a->labels < b->labels; });
      for (std::size_t i = 0; i < files.size() && i <= kLastContinuation; ++i)
        write_text(correction_file_name(base, static_cast<int>(i)), *files[i], "Correction file");
      if (files.size() > kLastContinuation + 1)
        print("\a'%s': more than %d correction files; the rest not written.\n", base.c_str(),
              kLastContinuation + 1);
      corrected_.push_back(base);
    }
  }

  std::int64_t found_bytes() const {
    std::int64_t bytes = 0;
    for (const found_part& part : found_.parts)
      for (std::string_view piece : part.text) bytes += static_cast<std::int64_t>(piece.size());
    return bytes;
  }

  // A text found whole, as one piece that lives as long as the scan: the
  // listing and the writers keep what they are given.
  const std::vector<std::string_view>& whole_text(std::string_view text) {
    return whole_texts_.emplace_back(1, text);
  }

  // Writes a piece under name, after the overwrite question (or -Y) when the
  // name exists. False, after a message, when no file can be made there.
  bool write_piece(const std::string& name, const std::vector<std::string_view>& text) {
    if (behind_ && !listing_->holds(name) && behind_->write(name, text)) {
      listing_->add(name, &text);
      return true;
    }
    stop_writing_behind();
    // Most names are new: made at once, with nothing to cut at the end, and
    // written while the next ones are made.
    if (unique_output out = open_output(name.c_str(), output_mode::exclusive)) {
      writer_->write(name.c_str(), std::move(out), text);
      listing_->add(name, &text);
      return true;
    }
    writer_->finish();
    for (const auto& file : files_) file->keep_before_writing(name.c_str());
    unique_output out = open_asked_output(name);
    if (!out) {
      print(cant, name.c_str());
      return false;
    }
    if (!write_pieces(std::move(out), text)) write_failed();
    return true;
  }

  void write_text(const std::string& name, const found_text& text, const char* what) {
    const std::vector<std::string_view>& pieces = whole_text(text.text);
    const bool written = write_piece(name, pieces);
    writer_->finish();
    if (!written) {
      status_.note(kCantOpen);
      return;
    }
    print("%s '%s' written%s.\n", what, name.c_str(), text.checksum_holds ? "" : "; its checksum does not hold");
  }

  // The part files of one large set are written behind its decode
  // (writes_behind.h), when nothing written is read from the directory by
  // the decode and it replaces nothing there: no recovery parts, no
  // metafile an earlier run left. One set only: memory grows with the
  // largest set, and the pieces of a store's sets are let go set by set.
  bool writing_behind_pays(std::int64_t bytes) const {
    return sets_.size() == 1 && found_.recovery.empty() && work_threads > 0 &&
           bytes >= threaded_set_bytes && !here_.count(sets_.front().reference->base + ".qmf");
  }
  // From here on, what is written is written at once, after all before it.
  void stop_writing_behind() {
    if (behind_) behind_->settle();
    behind_ = nullptr;
  }

  // The names in the current directory, by their lower case, taken once
  // before anything is written: a set that lacks parts is looked up in them
  // part by part, and a metafile an earlier run left.
  static std::unordered_map<std::string, std::string> names_here() {
    std::unordered_map<std::string, std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(".", error), end; !error && it != end; it.increment(error))
      if (it->exists(error)) names.emplace(to_lower(it->path().filename().string()), it->path().filename().string());
    return names;
  }

  void decode(received_set& set) {
    const std::string name = received_file_name(set.reference->filename);
    if (!set.written) {
      status_.note(kCantOpen);
      return;
    }
    // Headers alone are no file: decoding them would only list every line.
    if (set.lines == 0 && !set.parts_here && !set.has_recovery) {
      print("'%s': no data line found; nothing to decode.\n", name.c_str());
      status_.note(kPartsMissing);
      return;
    }
    // An earlier run decoded the set: its metafile waits for correction
    // files, and decoding it again could only be refused.
    const auto earlier = here_.find(set.reference->base + ".qmf");
    if (earlier != here_.end() && metafile_in_the_way(earlier->second.c_str())) {
      print("'%s': decoded before; its metafile '%s' waits for correction files.\n", name.c_str(),
            earlier->second.c_str());
      status_.note(decode_result::lines_missing);
      return;
    }
    // With recovery parts the decoder restores what it can of the parts missing.
    if (set.lacks_parts && !missing_parts && !set.has_recovery) {
      print("'%s': get the missing parts, or decode without them with --missing-parts.\n", name.c_str());
      status_.note(kPartsMissing);
      return;
    }
    decoded_.push_back(set.reference->base);
    status_.note(control_decode(set.first_part_name().c_str()));
    // The decode read its pieces; the last set's go with the program.
    if (&set != &sets_.back()) let_go_of(set);
  }

  // Correction files for a metafile that an earlier run left here.
  void apply_corrections() {
    for (const std::string& base : corrected_) {
      if (std::find(decoded_.begin(), decoded_.end(), base) != decoded_.end()) continue;
      if (test_exist((base + ".qmf").c_str()) != 0) continue;
      status_.note(correct_meta((base + ".cor").c_str()));
    }
  }

  std::vector<std::unique_ptr<received_file>> files_;  // what found_ points into
  std::string read_buffer_;                             // where small files are read
  std::deque<std::vector<std::string_view>> whole_texts_;  // whole_text()
  std::vector<std::size_t> file_of_part_;               // the file each part was found in
  capture found_;
  std::vector<received_set> sets_;
  std::vector<std::string> corrected_, decoded_;
  std::unordered_map<std::string, std::string> here_;  // names_here()
  std::vector<std::string> lone_recovery_;  // bases of sets found as recovery parts alone
  scan_status status_;
  std::size_t files_read_ = 0;
  std::int64_t bytes_read_ = 0;
  bool map_told_ = false;  // the map's legend has been printed
  piece_writer* writer_ = nullptr;  // while the pieces found are written
  writes_behind* behind_ = nullptr;   // while the set's part files are written behind
  current_listing* listing_ = nullptr;  // while the scan writes and decodes
};

}  // namespace

Result run(const ScanRequest& request) {
  const RunScope scope(request.writing, request.force, request.missing_parts);
  const truncation_guard guard;
  try {
    const int code = station().run(request.files);
    return {code, code == 0};
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

}  // namespace engine
