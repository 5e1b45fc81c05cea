/*
 * Sets the engine's argument globals, runs it and reads the count from engine::parti, inside a
 * work directory that PartiCHECK makes and removes.
 */
#include "dispatch/partcount.h"

#include "dispatch/chosen_file.h"
#include "dispatch/engine_args.h"
#include "dispatch/workfiles.h"
#include "engine/engine.h"

namespace dispatch {

int sss;

int count_parts(const std::string& engine_file, std::uint16_t split_size) {
  engine::argcc = 8;
  engine::statoSCELTA = 1;
  set_arg(1, engine_file);
  set_arg(2, "-Y");
  set_arg(3, "-SB");
  set_arg(4, std::to_string(split_size));
  set_arg(5, "-r");
  set_arg(6, "1");
  // Cleared so that a run that sets no count cannot return the one before it.
  engine::parti = 0;
  sss = engine::pippo();
  engine::statoSCELTA = 0;
  return engine::parti;
}

int PartiCHECK(const char* pathSPLIT, std::uint16_t bytesSPLIT) {
  const auto file = find_chosen_file(pathSPLIT);
  if (!file) return 0;
  int count = 0;
  // This block ends before remove_work_dir(), so the old current directory is back and the
  // descriptor closed by then.
  if (const auto dir = WorkDir::make()) {
    const WorkDir::Inside inside(*dir);
    if (inside.entered() && link_chosen_file(*file)) count = count_parts(file->engine_name, bytesSPLIT);
  }
  remove_work_dir();
  return count;
}

}  // namespace dispatch
