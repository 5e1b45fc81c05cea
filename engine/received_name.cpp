/*
 * Cleans name and extension separately after the path is split off; the dot is added only when an
 * extension is left.
 */
#include "engine/received_name.h"

#include "engine/format.h"

namespace engine {

std::string received_base_name(std::string_view received) {
  return part_base_name(split_path(received).name);
}

std::string received_file_name(std::string_view received) {
  const path_parts parts = split_path(received);
  const std::string base = part_base_name(parts.name);
  if (base.empty()) return "";
  const std::string ext = part_extension(parts.ext);
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace engine
