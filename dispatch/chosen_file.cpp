/*
 * Pairs a DOS path's engine name with its absolute host path, and links the one to the other in
 * the current directory.
 */
#include "dispatch/chosen_file.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "dispatch/engine_args.h"
#include "engine/command.h"
#include "platform/dos.h"

namespace dispatch {

std::optional<ChosenFile> find_chosen_file(std::string_view dos_path) {
  std::string name = engine_name(dos_path);
  const auto host = platform::host_path(dos_path);
  if (name.empty() || !host) return std::nullopt;
  std::error_code error;
  // The link is made from another directory, where a relative target would point elsewhere.
  const auto absolute = std::filesystem::absolute(*host, error);
  if (error) return std::nullopt;
  return ChosenFile{std::move(name), absolute.string()};
}

bool link_chosen_file(const ChosenFile& file) {
  return ::symlink(file.host_path.c_str(), file.engine_name.c_str()) == 0 &&
         engine::makes_part_files(file.engine_name.c_str());
}

}  // namespace dispatch
