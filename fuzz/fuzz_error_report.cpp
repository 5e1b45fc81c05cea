// The correction path of the encoder on a received error report, with the
// original file it names at hand. Whatever the report asks for, the
// correction files carry the original's own lines: when they complete the
// receiver's metafile, the result is the original, byte for byte. A
// correction file is never left half-written.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/checksum_line.h"
#include "engine/engine.h"
#include "support.h"
#include "transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Transfer transfer = fuzz::make_transfer(fuzz::kThreeParts);
  const std::string report = std::string(fuzz::kBaseName) + ".err";
  fuzz::enter_work_dir();
  fuzz::plant_links({fuzz::correction_name(0), fuzz::correction_name(1), fuzz::correction_name(2)});
  fuzz::write_original(transfer.original);
  fuzz::write_file(report, fuzz::as_text(data, size));

  const bool written = fuzz::engine_result({report, "-Y", "-S", "3"}).ok;  // three lines a correction file: many files
  for (std::size_t n = 0; std::filesystem::exists(fuzz::correction_name(n)); ++n) {
    const std::string name = fuzz::correction_name(n);
    if (!fuzz::still_planted(name) && engine::crc_file(name.c_str(), "QORVA corr", " P00:\n", 1) != 0)
      fuzz::fail(name + " was left without a sound checksum line");
  }
  if (written) {
    std::remove(fuzz::kOriginalName);  // from here on orig.bin can only be the corrector's
    fuzz::write_file(std::string(fuzz::kBaseName) + ".qmf", transfer.metafile);
    if (fuzz::run_engine({fuzz::correction_name(0), "-Y"}) == 0 &&
        fuzz::read_file(fuzz::kOriginalName) != transfer.original)
      fuzz::fail("correction files made from a report completed the metafile into another file");
  }
  fuzz::end_input();
  return 0;
}
