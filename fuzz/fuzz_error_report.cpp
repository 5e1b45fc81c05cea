// The correction path of the encoder on a received error report, with the
// original file it names at hand.
#include <string>

#include "support.h"
#include "transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string original = fuzz::make_transfer(fuzz::kThreeParts).original;
  fuzz::enter_work_dir();
  fuzz::write_file(fuzz::kOriginalName, original);
  const std::string report = std::string(fuzz::kBaseName) + ".err";
  fuzz::write_file(report, fuzz::as_text(data, size));
  fuzz::run_engine({report, "-Y", "-S", "3"});  // three lines a correction file: many files
  fuzz::end_input();
  return 0;
}
