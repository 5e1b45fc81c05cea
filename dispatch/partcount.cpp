#include "dispatch/partcount.h"

#include <string>

#include "dispatch/engine_args.h"
#include "engine/engine.h"

namespace dispatch {

int sss;

int PartiCHECK(const char* pathSPLIT, std::uint16_t bytesSPLIT) {
  const std::string name = engine_name(pathSPLIT);
  if (name.empty()) return 0;
  engine::argcc = 8;
  engine::statoSCELTA = 1;
  set_arg(1, name);
  set_arg(2, "-Y");
  set_arg(3, "-SB");
  set_arg(4, std::to_string(bytesSPLIT));
  set_arg(5, "-r");
  set_arg(6, "1");
  engine::parti = 0;
  sss = engine::pippo();
  engine::statoSCELTA = 0;
  return engine::parti;
}

}  // namespace dispatch
