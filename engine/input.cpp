#include "engine/input.h"

#include <algorithm>
#include <cstring>

namespace engine {

const char* const cant = "\a\n'%s': Can't open. Break.\n";

namespace {

// Copies, out of the stream's buffer, the characters before the first CR
// or LF, at most limit; returns how many. glibc keeps that buffer in the
// FILE itself, and taking characters from it is what getc_unlocked does one
// at a time. Elsewhere nothing is taken and the caller reads on with getc.
int take_plain(char* out, int limit, std::FILE* stream) {
#if defined(__GLIBC__)
  const char* from = stream->_IO_read_ptr;
  std::size_t span = std::min<std::size_t>(stream->_IO_read_end - from, limit);
  if (span == 0) return 0;  // nothing buffered yet, or no buffer at all
  if (const void* cr = std::memchr(from, '\r', span)) span = static_cast<const char*>(cr) - from;
  if (const void* lf = std::memchr(from, '\n', span)) span = static_cast<const char*>(lf) - from;
  std::memcpy(out, from, span);
  stream->_IO_read_ptr += span;
  return static_cast<int>(span);
#else
  (void)out, (void)limit, (void)stream;
  return 0;
#endif
}

}  // namespace

char* my_fgets(char* buffer, int n, std::FILE* stream) {
  // A failed read (a directory, a vanished disk) ends the text like its end,
  // or every reader's loop would go on getting empty lines.
  if (feof_unlocked(stream) || ferror_unlocked(stream)) return nullptr;
  int stored = 0;
  while (stored < n) {
    stored += take_plain(buffer + stored, n - stored, stream);
    if (stored == n) break;
    int c = getc_unlocked(stream);
    if (c == EOF) break;
    if (c == '\r') {
      int next = getc_unlocked(stream);
      if (next != '\n' && next != EOF) std::ungetc(next, stream);
      c = '\n';
    }
    buffer[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[stored] = '\0';
  return buffer;
}

}  // namespace engine
