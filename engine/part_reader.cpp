#include "engine/part_reader.h"

#include <cstring>

#include "engine/code.h"
#include "engine/files.h"
#include "engine/rebuild.h"
#include "engine/state.h"

namespace engine {

namespace {

constexpr int kReadWidth = 80;  // the decoder's line width

void work_out(part_line& line) {
  int number = 0;
  line.ok = data_line_ok(line.text, number);
  line.rebuilt = false;
  if (!line.ok) {
    // The repair goes into a copy: the decoder still sees the line as read.
    char repaired[sizeof line.text];
    std::memcpy(repaired, line.text, sizeof repaired);
    line.rebuilt = rebuild(repaired, kRebuildData) != 0;
    if (line.rebuilt) {
      data_line_ok(repaired, number);
      decode_data_line(repaired, line.bytes);
    }
  } else {
    decode_data_line(line.text, line.bytes);
  }
  line.number = static_cast<std::int16_t>(number);
}

}  // namespace

bool read_part_line(std::FILE* file, part_line& line) {
  std::memset(line.text, 0, sizeof line.text);
  if (!my_fgets(line.text, kReadWidth, file)) return false;
  work_out(line);
  return true;
}

part_lines::part_lines() : lines_(new part_line[kAheadLines + 1]), buffer_(buflen) {}

void part_lines::read() {
  count_ = next_ = 0;
  std::FILE* file = std::fopen(existing_name(dir_, name_).c_str(), "rb");
  found_ = file != nullptr;
  whole_ = true;
  if (!file) return;
  std::setvbuf(file, buffer_.data(), _IOFBF, buffer_.size());
  while (read_part_line(file, lines_[count_]))
    if (++count_ > kAheadLines) {
      whole_ = false;
      break;
    }
  std::fclose(file);
}

}  // namespace engine
