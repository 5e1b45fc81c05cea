// The decoder on a set of one to three received part files and, when the
// input carries a fourth file, the correction file found beside them, which
// the decode applies at once. Without one, a decode ends in one of its three
// states: complete (no metafile left), incomplete (the metafile kept) or
// failed (the metafile removed).
#include <filesystem>
#include <string>

#include "support.h"
#include "transfer.h"

namespace {

constexpr std::size_t kMostParts = 3;
constexpr int kComplete = 0, kIncomplete = 11;
constexpr int kFailures[] = {2, 3, 4, 5, 8, 9};

// The metafile takes the name the headers give the original file, whatever
// the part files are called.
bool metafile_left() {
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().extension() == ".qmf") return true;
  return false;
}

void expect_decode_state(int result) {
  const bool metafile = metafile_left();
  bool failed = false;
  for (int failure : kFailures) failed = failed || result == failure;
  if ((result == kComplete || failed) && metafile)
    fuzz::fail("decode result " + std::to_string(result) + " left a metafile");
  if (result == kIncomplete && !metafile) fuzz::fail("an incomplete decode left no metafile");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_work_dir();
  fuzz::plant_links({std::string(fuzz::kBaseName) + ".err", fuzz::kOriginalName});
  auto parts = fuzz::split_files(fuzz::as_text(data, size), kMostParts + 1);
  const bool with_correction = parts.size() > kMostParts;
  if (with_correction) {
    fuzz::write_file(fuzz::correction_name(0), parts.back());
    parts.pop_back();
  }
  for (std::size_t p = 0; p < parts.size(); ++p) fuzz::write_file(fuzz::part_name(p + 1, parts.size()), parts[p]);
  const int result = fuzz::run_engine({fuzz::part_name(1, parts.size()), "-Y"});
  if (!with_correction) expect_decode_state(result);
  fuzz::end_input();
  return 0;
}
