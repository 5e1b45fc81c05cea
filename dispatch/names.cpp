/*
 * Cuts and rearranges names as plain text, leaving to the engine's helpers the rules its part
 * files follow.
 */
#include "dispatch/names.h"

#include "engine/format.h"

namespace dispatch {

std::string base_name(std::string_view file_name) {
  return std::string(
      file_name.substr(0, file_name.find('.')).substr(0, engine::kBaseWidth));
}

std::string rotated_name(std::string_view base) {
  // substr(1) throws on an empty string, so that case returns first.
  if (base.empty()) return {};
  std::string rotated(base.substr(1));
  rotated += base.front();
  return rotated;
}

std::string encoder_base(std::string_view path) {
  return engine::part_base_name(engine::split_path(path).name);
}

std::string fallback_info_base(std::string_view parts_base) {
  const bool full = parts_base.size() == engine::kBaseWidth;
  std::string name(parts_base.substr(0, engine::kBaseWidth - 1));
  // LONGNAME gives LONGNAM_ and LONGNAM_ gives LONGNAM-, so a full name never comes back
  // unchanged.
  name += full && parts_base.back() == '_' ? '-' : '_';
  return engine::to_upper(name);
}

}  // namespace dispatch
