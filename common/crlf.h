// Text whose "\n" end lines in CR LF, the line end of every text file the
// programs write (and of the DOS screen): put receives each byte, a CR
// before every LF.
#pragma once

#include <string_view>

namespace common {

template <class Put>
void put_crlf(char c, Put&& put) {
  if (c == '\n') put('\r');
  put(c);
}

template <class Put>
void put_crlf(std::string_view text, Put&& put) {
  for (const char c : text) put_crlf(c, put);
}

}  // namespace common
