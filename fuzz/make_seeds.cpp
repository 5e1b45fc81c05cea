// Writes the harnesses' seed corpora, seeds/<harness>/, from real engine
// output: parts as encoded and as damaged by a link, the metafiles and error
// reports a decoder made of them, and the correction files made of those.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "transfer.h"

namespace fs = std::filesystem;

namespace {

constexpr fuzz::TransferShape kShapes[] = {
    fuzz::kThreeParts,
    {992, 16, 100},   // one part (orig.qvl), one correction file
    {20000, 60, 40},  // six parts, a longer missing-line list
};

const char* const kTemplates[] = {
    "@@TOP\r\nPart %p of %q: %n (%N of %O, %o) %P/%Q %%\r\n@@BOTTOM\r\nEnd of %n%\r\n",
    "no top here\n@@BOTTOM\nonly a bottom %q%p\n",
    "@@top\n@@bottom\n@@BOTTOM\nsecond bottom\n@x\n",
};

class SeedDir {
 public:
  SeedDir(const fs::path& root, const std::string& harness) : dir_(root / harness) {
    fs::create_directories(dir_);
  }
  void add(const std::string& bytes) {
    fuzz::write_file((dir_ / ("seed_" + std::to_string(count_++))).string(), bytes);
  }

 private:
  fs::path dir_;
  int count_ = 0;
};

std::vector<std::string> first(const std::vector<std::string>& files, std::size_t n) {
  return {files.begin(), files.begin() + std::min(n, files.size())};
}

std::string with_line_ends(std::string text, const std::string& end) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") == 0) {
      out += end;
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]);
  SeedDir decode(root, "fuzz_decode"), correct(root, "fuzz_correct"), correct_meta(root, "fuzz_correct_meta"),
      read_index(root, "fuzz_read_index"), crc_file(root, "fuzz_crc_file"), report(root, "fuzz_error_report"),
      read_tb(root, "fuzz_read_tb"), my_fgets(root, "fuzz_my_fgets"), scan(root, "fuzz_scan"),
      recovery(root, "fuzz_recovery");

  for (const fuzz::TransferShape& shape : kShapes) {
    fuzz::Transfer t = fuzz::make_transfer(shape);
    decode.add(fuzz::join_files(first(t.parts, 3)));
    decode.add(fuzz::join_files(first(t.damaged, 3)));
    if (t.damaged.size() == 3) {  // the set and its correction file: decoded and corrected in one run
      std::vector<std::string> set_and_correction = t.damaged;
      set_and_correction.push_back(t.corrections.front());
      decode.add(fuzz::join_files(set_and_correction));
    }
    correct.add(fuzz::join_files(t.corrections));
    std::vector<std::string> meta_and_corrections{t.metafile};
    meta_and_corrections.insert(meta_and_corrections.end(), t.corrections.begin(), t.corrections.end());
    correct_meta.add(fuzz::join_files(meta_and_corrections));
    read_index.add(t.metafile);
    report.add(t.report);
    crc_file.add(t.report);
    crc_file.add(t.corrections.front());
    my_fgets.add(t.damaged.front());
    my_fgets.add(with_line_ends(t.report, "\r"));
    my_fgets.add(with_line_ends(t.report, "\n"));
    // A captured session: the parts as mailbox messages, the damaged ones
    // again, the report and the correction files, with two kinds of line end.
    std::string capture;
    for (const std::string& part : t.parts) capture += "From: QQ0QQQ\r\nSubject: part\r\n\r\n" + part + "73\r\n";
    for (const std::string& part : t.damaged) capture += with_line_ends(part, "\n");
    capture += t.report;
    for (const std::string& correction : t.corrections) capture += with_line_ends(correction, "\r");
    scan.add(capture);
  }
  for (const char* text : kTemplates) read_tb.add(text);
  // Three parts and two recovery parts: all of them, part 1 lost, and parts
  // 1 and 3 lost (an empty file is one that never arrived).
  std::vector<std::string> set = fuzz::recovery_set(fuzz::kThreeParts, 2);
  recovery.add(fuzz::join_files(set));
  // The scan on a capture of them with part 2 lost.
  scan.add(set[0] + "73\r\n" + set[2] + set[3] + "From: QQ0QQQ\r\n" + set[4]);
  set[0].clear();
  recovery.add(fuzz::join_files(set));
  set[2].clear();
  recovery.add(fuzz::join_files(set));
  return 0;
}
