/*
 * Turns the job's DOS path and split size into the name and request the engine takes.
 */
#include "dispatch/engine_args.h"

namespace dispatch {

std::string engine_name(std::string_view dos_path) {
  // The colon counts as a separator too: C:A.TXT gives A.TXT, as C:\X\A.TXT does.
  const auto separator = dos_path.find_last_of("\\/:");
  std::string name(separator == std::string_view::npos ? dos_path : dos_path.substr(separator + 1));
  if (!name.empty() && name.front() == '-') name.insert(0, "./");
  return name;
}

engine::EncodeRequest encode_request(const std::string& engine_file, std::uint16_t split_size) {
  engine::EncodeRequest request;
  request.file = engine_file;
  request.blocksize = engine::blocksize_of_file_bytes(split_size);
  request.writing.noquery = true;
  return request;
}

}  // namespace dispatch
