// The corrector on a received metafile and up to three correction files. A
// success must leave a complete file.
#include <string>

#include "completeness.h"
#include "support.h"
#include "transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_work_dir();
  fuzz::plant_links({std::string(fuzz::kBaseName) + ".err", fuzz::kOriginalName});
  auto files = fuzz::split_files(fuzz::as_text(data, size), 4);
  const std::string metafile = std::string(fuzz::kBaseName) + ".qmf";
  fuzz::write_file(metafile, files[0]);
  const fuzz::MissingLines missing = fuzz::mark_missing_lines(metafile);
  for (std::size_t n = 1; n < files.size(); ++n) fuzz::write_file(fuzz::correction_name(n - 1), files[n]);
  fuzz::expect_complete_on_success(missing, fuzz::engine_result({fuzz::correction_name(0), "-Y"}).ok);
  fuzz::end_input();
  return 0;
}
