#include "dispatch/partcount.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "platform/dos.h"

namespace dispatch {

int sss;

namespace {

// The engine works on host names: the chosen DOS path as the host name it
// stands for, plain when the file lies in the current directory.
std::string engine_name(const char* dos_path) {
  std::string host = platform::host_path(dos_path).value_or("");
  char cwd[4096];
  if (!host.empty() && ::getcwd(cwd, sizeof cwd)) {
    const std::string dir = std::string(cwd) + "/";
    if (host.compare(0, dir.size(), dir) == 0 && host.find('/', dir.size()) == std::string::npos)
      host.erase(0, dir.size());
  }
  return host;
}

void set_arg(int row, const std::string& text) {
  std::snprintf(engine::argvv[row], engine::kArgWidth, "%s", text.c_str());
}

}  // namespace

int PartiCHECK(const char* pathSPLIT, std::uint16_t bytesSPLIT) {
  const std::string name = engine_name(pathSPLIT);
  // A name the argument row cannot hold whole would encode some other file.
  if (name.empty() || name.size() >= engine::kArgWidth) return 0;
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
