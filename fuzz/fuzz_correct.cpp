// The corrector on one to three received correction files against the
// metafile a sound decode left.
#include <string>

#include "support.h"
#include "transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string metafile = fuzz::make_transfer(fuzz::kThreeParts).metafile;
  fuzz::enter_work_dir();
  fuzz::write_file(std::string(fuzz::kBaseName) + ".qmf", metafile);
  auto corrections = fuzz::split_files(fuzz::as_text(data, size), 3);
  for (std::size_t n = 0; n < corrections.size(); ++n) fuzz::write_file(fuzz::correction_name(n), corrections[n]);
  fuzz::run_engine({fuzz::correction_name(0), "-Y"});
  fuzz::end_input();
  return 0;
}
