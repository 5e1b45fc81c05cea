// read_tb on a received top/bottom template, then the texts written into
// the parts of a small file with their escapes expanded.
#include <cstring>
#include <string>
#include <vector>

#include "engine/topbottom.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string template_name = "tb.txt";
  fuzz::enter_work_dir();
  fuzz::write_file(template_name, fuzz::as_text(data, size));

  std::vector<char> top(engine::kTextSize + 1), bottom(engine::kTextSize + 1);  // no more than read_tb may use
  engine::read_tb(template_name.c_str(), top.data(), bottom.data());
  if (std::strlen(top.data()) > engine::kTextSize || std::strlen(bottom.data()) > engine::kTextSize)
    fuzz::fail("a text longer than its buffer");

  fuzz::write_file("in.bin", std::string(130, 'x'));  // three lines: three parts of one line
  fuzz::run_engine({"in.bin", "-Y", "-S", "1", "-TB", template_name});
  fuzz::end_input();
  return 0;
}
