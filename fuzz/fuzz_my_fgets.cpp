// my_fgets on any bytes at any width: it never writes past its buffer, gives
// every line end back as one "\n", loses and adds nothing, and comes to an end.
#include <cstring>
#include <string>
#include <vector>

#include "engine/input.h"
#include "support.h"

namespace {

constexpr int kWidest = 300;  // beyond the widest read of the engine (257)

std::string with_lf_line_ends(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r') {
      out += text[at];
      continue;
    }
    out += '\n';
    if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int n = 1 + data[0] % kWidest;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  fuzz::enter_work_dir();
  fuzz::write_file("lines.txt", text);

  std::FILE* file = std::fopen("lines.txt", "rb");
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1);  // what my_fgets may use, no more
  std::string read;
  for (std::size_t calls = 0; char* line = engine::my_fgets(buffer.data(), n, file); ++calls) {
    const std::size_t length = std::strlen(line);
    const char* newline = static_cast<const char*>(std::memchr(line, '\n', length));
    if (length > static_cast<std::size_t>(n)) fuzz::fail("a line longer than the width asked for");
    if (newline && newline != line + length - 1) fuzz::fail("a line end inside a line");
    if (calls > text.size() + 1) fuzz::fail("my_fgets does not come to the end of the file");
    read.append(line, length);
  }
  std::fclose(file);
  // A NUL byte ends the text a caller sees; only NUL-free input can be compared.
  if (text.find('\0') == std::string_view::npos && read != with_lf_line_ends(text))
    fuzz::fail("my_fgets lost, added or changed characters");
  fuzz::end_input();
  return 0;
}
