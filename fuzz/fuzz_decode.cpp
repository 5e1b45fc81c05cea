// The decoder on a set of one to three received part files and, when the
// input carries a fourth file, the correction file found beside them, which
// the decode applies at once. Without one, a decode ends in one of its three
// states: complete (no metafile left), incomplete (the metafile kept) or
// failed (the metafile removed).
#include <string>

#include "support.h"
#include "transfer.h"

namespace {

constexpr std::size_t kMostParts = 3;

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
  if (!with_correction) fuzz::expect_decode_state(result);
  fuzz::end_input();
  return 0;
}
