// read_index on a received metafile: what it accepts survives being written
// back and read again unchanged, and the error report is made from it.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/metafile.h"
#include "support.h"
#include "transfer.h"

namespace {

bool same(const engine::m_index& a, const engine::m_index& b) {
  return std::strcmp(a.filename, b.filename) == 0 && std::strcmp(a.full_name, b.full_name) == 0 &&
         a.length == b.length && a.timestamp == b.timestamp && a.splitsize == b.splitsize &&
         a.lines_left == b.lines_left && std::memcmp(a.lines_ok, b.lines_ok, sizeof a.lines_ok) == 0;
}

// Reads the index info of the metafile `name` into index; 0 when there is one.
int read_index_of(const std::string& name, const char* mode, engine::m_index& index) {
  std::FILE* file = std::fopen(name.c_str(), mode);
  int result = engine::read_index(file, index);
  if (result == 0 && std::ftell(file) != 0) fuzz::fail("read_index left the metafile away from its start");
  std::fclose(file);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static engine::m_index received, again;  // 16 KB of bitmap each
  const std::string metafile = std::string(fuzz::kBaseName) + ".qmf";
  fuzz::enter_work_dir();
  fuzz::plant_links({std::string(fuzz::kBaseName) + ".err"});
  fuzz::write_file(metafile, fuzz::as_text(data, size));

  if (read_index_of(metafile, "rb", received) == 0) {
    std::FILE* copy = std::fopen("copy.qmf", "w+b");
    engine::write_index(copy, received, 0);
    std::fclose(copy);
    if (read_index_of("copy.qmf", "rb", again) != 0 || !same(received, again))
      fuzz::fail("index info written back does not read back the same");
  }
  fuzz::run_engine({metafile, "-Y"});
  fuzz::end_input();
  return 0;
}
