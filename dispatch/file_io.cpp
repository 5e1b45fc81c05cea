/*
 * Reads a stream to its end and creates new files, reporting any failure to the caller.
 */
#include "dispatch/file_io.h"

#include "engine/output.h"

namespace dispatch {

std::optional<std::string> read_all(std::FILE* in) {
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[16384];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
  // before the stream is closed.
  const bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

bool write_new(const std::string& host_name, std::string_view bytes) {
  auto out = engine::open_output(host_name.c_str(), engine::output_mode::exclusive);
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
  // Closing comes first so that it also happens after a short write.
  return engine::close_output(out) == 0 && written;
}

}  // namespace dispatch
