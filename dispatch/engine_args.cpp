/*
 * Prepares names and options for the engine's fixed-width argument rows.
 */
#include "dispatch/engine_args.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"

namespace dispatch {

std::string engine_name(std::string_view dos_path) {
  // The colon counts as a separator too: A:FILE.TXT gives FILE.TXT, and a path ending in a
  // separator gives an empty name.
  const auto separator = dos_path.find_last_of("\\/:");
  std::string name(separator == std::string_view::npos ? dos_path : dos_path.substr(separator + 1));
  if (!name.empty() && name.front() == '-') name.insert(0, "./");
  return name;
}

void set_arg(int row, std::string_view text) {
  const std::size_t n = std::min(text.size(), std::size_t{engine::kArgWidth - 1});
  std::memcpy(engine::argvv[row], text.data(), n);
  engine::argvv[row][n] = '\0';
}

}  // namespace dispatch
