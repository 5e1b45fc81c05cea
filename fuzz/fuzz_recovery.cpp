// The decoder on a set of three parts with recovery parts beside it: up to
// three part files (an empty one is a part that never arrived) and up to
// two recovery parts. Whatever they hold, the decode ends in one of its
// three states, and the recovery parts choose no file and reach no memory
// beyond what was received.
#include <string>

#include "support.h"
#include "transfer.h"

namespace {

constexpr std::size_t kParts = 3, kRecoveryParts = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_work_dir();
  fuzz::plant_links({std::string(fuzz::kBaseName) + ".err", fuzz::kOriginalName});
  const auto files = fuzz::split_files(fuzz::as_text(data, size), kParts + kRecoveryParts);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].empty()) continue;
    const std::string name = i < kParts ? fuzz::part_name(i + 1, kParts)
                                        : fuzz::recovery_name(i - kParts + 1);
    fuzz::write_file(name, files[i]);
  }
  fuzz::expect_decode_state(fuzz::run_engine({fuzz::kBaseName, "-Y"}));
  fuzz::end_input();
  return 0;
}
