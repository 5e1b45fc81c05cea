// The corrector on one to three received correction files against the
// metafile a sound decode left. Lines that the metafile already holds are
// never touched, and a success leaves a complete file of exactly the
// original's length.
#include <string>

#include "completeness.h"
#include "support.h"
#include "transfer.h"

namespace {

constexpr int kComplete = 0, kStillMissing = 16;
constexpr std::size_t kLineBytes = 62;

// Fails unless every line that `before` holds as the original has it is
// unchanged in `after`.
void expect_present_lines_kept(const std::string& original, const std::string& before, const std::string& after) {
  for (std::size_t at = 0; at < original.size(); at += kLineBytes) {
    const std::string line = original.substr(at, kLineBytes);
    if (before.compare(at, line.size(), line) == 0 && after.compare(at, line.size(), line) != 0)
      fuzz::fail("the corrector changed a line the metafile already held");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Transfer transfer = fuzz::make_transfer(fuzz::kThreeParts);
  const std::string metafile = std::string(fuzz::kBaseName) + ".qmf";
  fuzz::enter_work_dir();
  fuzz::plant_links({std::string(fuzz::kBaseName) + ".err", fuzz::kOriginalName});
  fuzz::write_file(metafile, transfer.metafile);
  const fuzz::MissingLines missing = fuzz::mark_missing_lines(metafile);
  if (!missing.readable) fuzz::fail("the transfer's metafile has no sound index info");
  auto corrections = fuzz::split_files(fuzz::as_text(data, size), 3);
  for (std::size_t n = 0; n < corrections.size(); ++n) fuzz::write_file(fuzz::correction_name(n), corrections[n]);

  const engine::Result run = fuzz::engine_result({fuzz::correction_name(0), "-Y"});
  const int result = run.code;
  fuzz::expect_complete_on_success(missing, run.ok);
  if (result == kComplete || result == kStillMissing) {
    const std::string after = fuzz::read_file(result == kComplete ? fuzz::kOriginalName : metafile);
    if (result == kComplete && after.size() != transfer.original.size())
      fuzz::fail("the completed file does not have the original's length");
    expect_present_lines_kept(transfer.original, transfer.metafile, after);
  }
  fuzz::end_input();
  return 0;
}
