/*
 * Counts a file's parts by running the engine for part 1 alone; PartiCHECK does so inside this
 * run's work directory and then removes it.
 */
#include "dispatch/partcount.h"

#include "dispatch/chosen_file.h"
#include "dispatch/engine_args.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"

namespace dispatch {

int count_parts(const std::string& engine_file, std::uint16_t split_size) {
  engine::EncodeRequest request = encode_request(engine_file, split_size);
  request._part = 1;
  request.statoSCELTA = true;
  return engine::run(request).parti;
}

int PartiCHECK(const char* pathSPLIT, std::uint16_t bytesSPLIT) {
  const auto file = find_chosen_file(pathSPLIT);
  if (!file) return 0;
  int count = 0;
  if (const auto dir = WorkDir::make()) {
    const WorkDir::Inside inside(*dir);
    if (inside.entered() && link_chosen_file(*file)) count = count_parts(file->engine_name, bytesSPLIT);
  }
  // Runs even when make() gave nothing, since it may already have created the work directory.
  remove_work_dir();
  return count;
}

}  // namespace dispatch
