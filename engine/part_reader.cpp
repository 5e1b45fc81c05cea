#include "engine/part_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/code.h"
#include "engine/input.h"
#include "engine/line_check.h"
#include "engine/piece_stream.h"
#include "engine/rebuild.h"
#include "engine/run_state.h"

namespace engine {

namespace {

void work_out(part_line& line, const line_fits& fits) {
  trim_received_line(line.text);
  int number = 0;
  line.ok = data_line_holds(line.text, number);
  line.repair = repair_result::none;
  if (!line.ok) {
    // The repair goes into a copy: the decoder still sees the line as read.
    char repaired[sizeof line.text];
    std::memcpy(repaired, line.text, sizeof repaired);
    line.repair = rebuild_line(repaired, kRebuildData, fits);
    if (line.repair == repair_result::one) {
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
  work_out(line, {});
  return true;
}

void work_out_within(part_line& line, int last_line) {
  work_out(line, numbered_up_to(last_line));
}

part_lines::part_lines() : lines_(new part_line[kAheadLines + 1]), buffer_(buflen) {}

void part_lines::read() {
  count_ = next_ = 0;
  found_ = false;
  whole_ = true;
  // A part file the scan has just written: its lines from the bytes it
  // wrote there.
  if (const unique_file file(open_written(dir_, name_)); file) {
    read_lines(file.get());
    return;
  }
  // Only a regular file is read ahead: opening a FIFO could wait for ever
  // where the decoder, stopped by an earlier part, would never have opened
  // it. Anything else is left to the decoder, at its time. The name in
  // another letter case is looked for only when the name itself cannot be
  // opened, as existing_name() does.
  int fd = open((dir_ + name_).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) fd = open(names_->existing(name_).c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info;
  const unique_file file(fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr);
  if (!file) {
    close(fd);
    whole_ = false;
    return;
  }
  read_lines(file.get());
}

void part_lines::read_lines(std::FILE* file) {
  found_ = true;
  std::setvbuf(file, buffer_.data(), _IOFBF, buffer_.size());
  while (read_part_line(file, lines_[count_]))
    if (++count_ > kAheadLines) {
      whole_ = false;
      break;
    }
}

}  // namespace engine
