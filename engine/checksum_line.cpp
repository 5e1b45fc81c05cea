#include "engine/checksum_line.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/crlf.h"
#include "engine/checked_write.h"
#include "engine/code.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/run_state.h"

namespace engine {

namespace {

constexpr std::string_view kChecksumStart = "CRC ";
constexpr std::size_t kChecksumChars = kChecksumPlaceholder.size();  // "CRC %04X"

std::string checksum_text(std::uint16_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "CRC %04X", crc);
  return text;
}

// Feeds the stream's lines to checksum until its end line; the stream is
// left right after that line. False, after the message, when the start or
// the end line is missing.
bool sum_text(std::FILE* file, const char* filename, text_checksum& checksum) {
  char line[kLineBuffer];
  while (!checksum.ended() && my_fgets(line, kReadWidth, file)) checksum.add(line);
  if (!checksum.ended()) {
    print("\n\aCan't calculate CRC\n");
    print("String '%s' not found in '%s'.\nBreak.\n", checksum.started() ? checksum.span().through : checksum.span().from, filename);
  }
  return checksum.ended();
}

// The CR LF text with the checksum line that write_crc_line would write
// into it, worked out on the text in memory the way a reader of the file
// works it out.
std::string with_crc_line(std::string_view lines, const char* name, checksum_span span) {
  std::string text;
  text.reserve(lines.size() + lines.size() / 32);
  common::put_crlf(lines, [&text](char c) { text += c; });
  const unique_file file(fmemopen(text.data(), text.size(), "rb"));
  text_checksum checksum(span);
  if (!file || !sum_text(file.get(), name, checksum)) return text;
  const long at = std::ftell(file.get());
  if (at >= 0)
    text.replace(static_cast<std::size_t>(at), std::min<std::size_t>(kChecksumChars, text.size() - at),
                 checksum_text(checksum.crc()));
  return text;
}

}  // namespace

void text_checksum::add(std::string_view piece) {
  switch (state_) {
    case state::waiting:
      if (!piece.starts_with(span_.from)) return;
      state_ = state::summing;
      [[fallthrough]];
    case state::summing:
      for (char c : piece) crc_ = crc_step(crc_, static_cast<unsigned char>(c));
      if (piece.starts_with(span_.through)) state_ = state::ended;
      return;
    case state::ended:
      has_line_ = piece.starts_with(kChecksumStart);
      holds_ = has_line_ && get_hex(std::string(piece.substr(kChecksumStart.size())).c_str()) == crc_;
      state_ = state::checked;
      return;
    case state::checked: return;
  }
}

void text_checksum::add_line(std::string_view line) {
  std::string piece(line);
  piece += '\n';
  add(piece);
}

bool write_guarded_text(staged_output& out, std::string_view text, checksum_span span) {
  const std::string bytes = with_crc_line(text, out.name().c_str(), span);
  return std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() && out.commit() == 0;
}

int crc_file(const char* filename, const char* s1, const char* s2, int flag) {
  const checksum_span span{s1, s2};
  return flag == 0 ? write_crc_line(filename, span) : verify_crc_line(filename, span);
}

// The checksum line is written into the file in place, never through a link.
int write_crc_line(const char* filename, checksum_span span) {
  unique_file file(open_for_update(filename));
  if (!file) {
    print(cant, filename);
    return crc_result::cant_open;
  }
  text_checksum checksum(span);
  if (!sum_text(file.get(), filename, checksum)) return crc_result::damaged;
  const std::string text = checksum_text(checksum.crc());
  // Switching from reading to writing needs a seek; stay where reading stopped.
  bool ok = std::fseek(file.get(), std::ftell(file.get()), SEEK_SET) == 0 &&
            std::fwrite(text.data(), 1, kChecksumChars, file.get()) == kChecksumChars;
  if (std::fclose(file.release()) != 0 || !ok) write_failed();
  return crc_result::ok;
}

// Only writing needs write access: a read-only report or correction file
// can still be verified.
int verify_crc_line(const char* filename, checksum_span span) {
  unique_file file(std::fopen(filename, "rb"));
  if (!file) {
    print(cant, filename);
    return crc_result::cant_open;
  }
  text_checksum checksum(span);
  if (!sum_text(file.get(), filename, checksum)) return crc_result::damaged;
  char line[kLineBuffer];
  if (my_fgets(line, kReadWidth, file.get())) checksum.add(line);
  file.reset();
  if (!checksum.has_checksum_line()) {
    print("\n'%s': no CRC found.\n(File may be corrupted or from version earlier than QORVA v1.5)\n",
          filename);
    return crc_result::no_checksum;
  }
  if (checksum.holds()) return crc_result::ok;
  print("\a\n'%s' is corrupted. Break.\n", filename);
  return crc_result::damaged;
}

}  // namespace engine
