#include "tools/terminal_rows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tools {

namespace {

// Sixteen characters, compared as signed bytes: 0x80 to 0xFF are negative.
using Chars16 = signed char __attribute__((vector_size(16)));

// 0xFF for each of sixteen characters outside 0x20 to 0x7E, else 0.
Chars16 outside_printable(const char* sixteen) {
  Chars16 chars;
  std::memcpy(&chars, sixteen, sizeof chars);
  return (chars < 0x20) | (chars == 0x7F);
}

bool any(Chars16 marks) {
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Where the first of sixteen characters outside 0x20 to 0x7E is; 16 for none.
std::size_t first_outside(const char* sixteen) {
  const Chars16 marks = outside_printable(sixteen);
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  static_assert(std::endian::native == std::endian::little);
  if (halves[0]) return std::countr_zero(halves[0]) / 8;
  return halves[1] ? 8 + std::countr_zero(halves[1]) / 8 : 16;
}

// The length of the run of printable ASCII that text begins with: the
// characters of one column on every terminal. A status row is 64 of them
// looked at together, and the sixteen that end with its carriage return.
std::size_t printable_run(std::string_view text) {
  const char* chars = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64)
    if (any(outside_printable(chars + at) | outside_printable(chars + at + 16) |
            outside_printable(chars + at + 32) | outside_printable(chars + at + 48)))
      break;
  for (; at + 16 <= size; at += 16)
    if (const std::size_t outside = first_outside(chars + at); outside < 16) return at + outside;
  if (at == size) return size;
  if (size >= 16) {  // the last sixteen: those before the rest are printable
    const std::size_t outside = first_outside(chars + size - 16);
    return outside < 16 ? size - 16 + outside : size;
  }
  char padded[16];
  std::memset(padded, ' ', sizeof padded);
  text.copy(padded, size);
  return std::min(size, first_outside(padded));
}

// Sixteen characters a step: a row is short, and calling memcpy would cost
// as much as the copy.
void copy_row(std::string_view row, char* to) {
  const std::size_t size = row.size();
  if (size < 16) {
    for (std::size_t at = 0; at < size; ++at) to[at] = row[at];
    return;
  }
  for (std::size_t at = 0; at + 16 < size; at += 16) std::memcpy(to + at, row.data() + at, 16);
  std::memcpy(to + size - 16, row.data() + size - 16, 16);
}

// An ended row over what the rows before it left.
void lay_over(std::string& overlay, std::string_view row) {
  if (overlay.size() < row.size()) overlay.resize(row.size());
  copy_row(row, overlay.data());
}

}  // namespace

void RowCollapser::write(std::string_view bytes, std::string& out) {
  while (!bytes.empty()) {
    if (at_column_0_) {
      const std::size_t run = printable_run(bytes);
      const bool ended = run < bytes.size() && bytes[run] == '\r';
      if ((ended || run == bytes.size()) && row_.size() + run < width_) {
        const std::string_view text = bytes.substr(0, run);
        if (!ended) {
          row_.append(text);
          return;
        }
        if (row_.empty()) {
          lay_over(overlay_, text);
        } else {
          lay_over(overlay_, row_.append(text));
          row_.clear();
        }
        bytes.remove_prefix(run + 1);
        continue;
      }
    }
    // As it came, up to and including the next carriage return.
    release(out);
    const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
    const std::size_t end = cr ? static_cast<const char*>(cr) - bytes.data() + 1 : bytes.size();
    out.append(bytes.substr(0, end));
    at_column_0_ = cr != nullptr;
    bytes.remove_prefix(end);
  }
}

void RowCollapser::flush(std::string& out) {
  send_overlay(out);
  if (!row_.empty()) release(out);
}

void RowCollapser::send_overlay(std::string& out) {
  if (overlay_.empty()) return;  // nothing held, or rows without a character
  out.append(overlay_).push_back('\r');
  overlay_.clear();
}

// What is held goes out, and the cursor is no longer known to be at column 0.
void RowCollapser::release(std::string& out) {
  send_overlay(out);
  out.append(row_);
  row_.clear();
  at_column_0_ = false;
}

}  // namespace tools
