// The receiving station on one received file of any kind: the capture
// reader finds what it can, the scan writes it and decodes it, with whole
// parts missing too. Whatever the file holds, every part found names a
// plain file of its set, loses no more lines than its part has and is
// found alike when the text is read in chunks; the disk the scan fills
// grows with the file and not with what its headers claim, and the scan
// writes nothing outside the work directory (end_input checks that).
#include <string>
#include <utility>

#include "engine/capture.h"
#include "engine/engine.h"
#include "engine/format.h"
#include "engine/scan.h"
#include "support.h"

namespace {

void check_parts(std::string_view text) {
  engine::capture found;
  engine::read_capture(text, found);
  for (const engine::found_part& part : found.parts) {
    if (part.base.empty() || part.base.find_first_of("/\\:.") != std::string::npos)
      fuzz::fail("a part names no plain file: " + part.base);
    if (part.part < 1 || part.part > part.parts || part.parts > engine::kMaxParts)
      fuzz::fail("a part outside its set");
    const int lost = engine::lines_lost(part);
    if (lost < 0 || lost > part.splitsize) fuzz::fail("lines lost: " + std::to_string(lost));
    if (part.text.empty() || !engine::is_header_line(std::string(part.text.front().substr(0, 8)).c_str()))
      fuzz::fail("a part file that does not begin with its header");
  }
  // Read in chunks, as a large capture is, wherever they begin: the same.
  for (const auto [chunks, threads] : {std::pair{2, 0}, std::pair{7, 3}}) {
    engine::capture apart;
    engine::read_capture_in_chunks(text, apart, chunks, threads);
    if (!(apart == found)) fuzz::fail("read in " + std::to_string(chunks) + " chunks, the capture differs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_work_dir();
  const std::string_view text = fuzz::as_text(data, size);
  check_parts(text);
  fuzz::write_file("capture.txt", text);
  engine::ScanRequest request;
  request.files = {"capture.txt"};
  request.missing_parts = true;
  request.writing.noquery = true;
  engine::run(request);
  fuzz::expect_disk_use_within(text.size());
  fuzz::end_input();
  return 0;
}
