// Placeholders for operations still to come; each owner deletes its own here when implementing it.
#include "engine/operations.h"
#include "engine/state.h"

namespace engine {

namespace {

int not_built(const char* name, const char* what) {
  print("\a'%s': %s is not available in this version. Break.\n", name, what);
  return 2;
}

}  // namespace

int make_correction_files(const char* name, std::int32_t, const char*, int) {
  return not_built(name, "Creating correction files");
}

int control_decode(const char* name) { return not_built(name, "Decoding"); }

int correct_meta(const char* name, int) { return not_built(name, "Applying correction files"); }

}  // namespace engine
