#include "engine/topbottom.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "common/crlf.h"
#include "engine/checked_write.h"
#include "engine/format.h"
#include "engine/input.h"
#include "engine/run_state.h"

namespace engine {

namespace {

// How the reading of one section ended.
enum class SectionEnd { at_sign, end_of_file };

// Reads a section's text up to the "@" that begins a line (put back for the
// next marker) or the end of the file, leaving out every CR.
SectionEnd read_section(std::FILE* file, char* text) {
  int stored = 0;
  bool after_line_feed = false;
  bool full = false;
  for (;;) {
    int c = std::getc(file);
    if (c == EOF) {
      // The last character read becomes the closing line feed.
      if (!full && stored > 0) text[stored - 1] = '\n';
      if (!full) text[stored] = '\0';
      return SectionEnd::end_of_file;
    }
    if (c == '\r') continue;
    if (c == '@' && after_line_feed) {
      std::ungetc(c, file);
      if (!full) text[stored] = '\0';
      return SectionEnd::at_sign;
    }
    after_line_feed = c == '\n';
    if (full) continue;  // the rest of an overlong section is skipped
    text[stored++] = static_cast<char>(c);
    if (stored == kTextSize) {
      text[kTextSize - 2] = '\n';
      text[kTextSize - 1] = '\0';
      full = true;
    }
  }
}

// Reads the marker line; when it matches, the section's text follows.
SectionEnd read_marked_section(std::FILE* file, const char* marker, char* text) {
  text[0] = '\0';
  char line[kReadWidth + 1];
  if (!my_fgets(line, kReadWidth, file) || strncasecmp(line, marker, std::strlen(marker)) != 0)
    return SectionEnd::end_of_file;
  return read_section(file, text);
}

void put_text(std::FILE* out, const std::string& text) {
  for (char c : text) my_putc(c, out);
}

void put_char(std::FILE* out, char c) {
  common::put_crlf(c, [out](char byte) { my_putc(byte, out); });
}

std::string hex2(int value, bool upper) {
  char digits[8];
  std::snprintf(digits, sizeof digits, upper ? "%02X" : "%02x", static_cast<unsigned>(value & 0xFF));
  return digits;
}

}  // namespace

int read_tb(const char* name, char* top, char* bottom) {
  top[0] = bottom[0] = '\0';
  const unique_file file(std::fopen(name, "rb"));
  if (!file) {
    print(cant, name);
    return 2;
  }
  read_marked_section(file.get(), "@@TOP\n", top);
  // Only a section ended by "@" can be followed by another "@@BOTTOM".
  while (read_marked_section(file.get(), "@@BOTTOM\n", bottom) == SectionEnd::at_sign) {
  }
  return 0;
}

int top_bottom(std::FILE* out, const char* text, const char* hdrname, int part, int parts) {
  std::string name(hdrname);
  std::string base = name.substr(0, name.find('.'));
  const std::string part_name = base + ".p" + hex2(part, false);
  for (const char* p = text; *p; ++p) {
    if (*p != '%') {
      put_char(out, *p);
      continue;
    }
    char escape = *++p;
    if (!escape) break;
    switch (escape) {
      case 'N': put_text(out, to_upper(part_name)); break;
      case 'O': put_text(out, to_upper(name)); break;
      case 'P': put_text(out, hex2(part, true)); break;
      case 'Q': put_text(out, hex2(parts, true)); break;
      case 'n': put_text(out, to_lower(part_name)); break;
      case 'o': put_text(out, to_lower(name)); break;
      case 'p': put_text(out, std::to_string(part)); break;
      case 'q': put_text(out, std::to_string(parts)); break;
      case '%': put_char(out, '%'); break;
      default:
        put_char(out, '%');
        put_char(out, escape);
    }
    // The character after an escape is taken as it is, even a "%".
    if (p[1]) put_char(out, *++p);
  }
  return 0;
}

}  // namespace engine
