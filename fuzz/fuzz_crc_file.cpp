// crc_file verifying, then writing, the checksum line of a received text,
// with the start and end lines of both its callers: the error report and the
// correction file. A checksum line written where a line ends must verify.
#include <string>

#include "engine/checksum_line.h"
#include "engine/code.h"
#include "support.h"

namespace {

struct Guard {
  const char* start;
  const char* end;
};
constexpr Guard kGuards[] = {{"QORVA error", "00\n"}, {"QORVA corr", " P00:\n"}};
constexpr const char* kName = "text.txt";
constexpr std::size_t kCrcLineSize = 8;  // "CRC %04X"

bool known_result(int result) { return result == 0 || result == 2 || result == 7 || result == 17; }

// Whether the eight characters crc_file wrote are followed by a line end or
// by the end of the file, so that nothing else is read as part of the value.
bool written_before_a_line_end(const std::string& before, const std::string& after) {
  std::size_t first_change = 0;
  while (first_change < before.size() && first_change < after.size() && before[first_change] == after[first_change])
    ++first_change;
  if (first_change == after.size()) return false;  // nothing changed: it is not known where it wrote
  for (std::size_t at = first_change >= 7 ? first_change - 7 : 0; at <= first_change; ++at) {
    if (after.compare(at, 4, "CRC ") != 0) continue;
    std::size_t next = at + kCrcLineSize;
    return next >= after.size() || after[next] == '\r' || after[next] == '\n';
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::as_text(data, size));
  fuzz::enter_work_dir();
  for (const Guard& guard : kGuards) {
    fuzz::write_file(kName, text);
    if (!known_result(engine::crc_file(kName, guard.start, guard.end, 1))) fuzz::fail("verify: unknown result");
    int written = engine::crc_file(kName, guard.start, guard.end, 0);
    if (!known_result(written)) fuzz::fail("write: unknown result");
    if (written == 0 && written_before_a_line_end(text, fuzz::read_file(kName)) &&
        engine::crc_file(kName, guard.start, guard.end, 1) != 0)
      fuzz::fail("a checksum line just written does not verify");
  }
  fuzz::end_input();
  return 0;
}
