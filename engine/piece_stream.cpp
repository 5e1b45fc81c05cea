/*
 * Presents text pieces in memory as a read-only stdio stream. open_written looks the name up in
 * the listing in use, open_pieces wraps what it finds, and stdio then pulls bytes through
 * read_pieces until fclose runs close_pieces.
 */
#include "engine/piece_stream.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>

#include "engine/current_listing.h"

namespace engine {
namespace {

struct pieces_read {
  const std::vector<std::string_view>* text;
  std::size_t piece = 0, at = 0;
};

// With pieces "abc" and "de" and size 4, the first call gives "abcd", the next "e", then 0, which
// stdio takes as end of file.
ssize_t read_pieces(void* cookie, char* buffer, std::size_t size) {
  pieces_read& in = *static_cast<pieces_read*>(cookie);
  std::size_t got = 0;
  while (got < size && in.piece < in.text->size()) {
    const std::string_view piece = (*in.text)[in.piece].substr(in.at);
    const std::size_t n = std::min(size - got, piece.size());
    std::memcpy(buffer + got, piece.data(), n);
    got += n;
    in.at += n;
    // Also true at once for an empty piece, so the loop moves past it.
    if (in.at == (*in.text)[in.piece].size()) {
      ++in.piece;
      in.at = 0;
    }
  }
  return static_cast<ssize_t>(got);
}

int close_pieces(void* cookie) {
  delete static_cast<pieces_read*>(cookie);
  return 0;
}

}  // namespace

std::FILE* open_pieces(const std::vector<std::string_view>& text) {
  auto* in = new pieces_read{&text};
  // Without a seek function, fseek on this stream fails.
  std::FILE* stream = fopencookie(in, "rb", {read_pieces, nullptr, nullptr, close_pieces});
  // No stream exists to call close_pieces, so the cursor is freed here.
  if (!stream) delete in;
  return stream;
}

std::FILE* open_written(const std::string& dir, const std::string& name) {
  const current_listing* here = current_listing::in_use();
  const std::vector<std::string_view>* text = here && dir.empty() ? here->written(name) : nullptr;
  return text ? open_pieces(*text) : nullptr;
}

}  // namespace engine
