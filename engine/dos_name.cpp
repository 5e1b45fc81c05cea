#include "engine/dos_name.h"

#include <string_view>

namespace engine {

namespace {

// The characters DOS refuses in a name, and the dot (the callers split it off).
constexpr std::string_view kRemovedChars = " <>=,;:*?&[]()/.\\\"~+@";

}  // namespace

void build_DOS_name(char* name) {
  char* kept = name;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    c &= 0x7F;
    // A character that is a control character once bit 7 is gone (0x82
    // becomes 0x02) is dropped too: no file name may hold one.
    if (c < 0x20 || c == 0x7F || kRemovedChars.find(static_cast<char>(c)) != std::string_view::npos)
      continue;
    *kept++ = static_cast<char>(c);
  }
  *kept = '\0';
}

}  // namespace engine
