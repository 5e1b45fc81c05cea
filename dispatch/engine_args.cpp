#include "dispatch/engine_args.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "platform/dos.h"

namespace dispatch {

std::string engine_name(std::string_view dos_path) {
  std::string host = platform::host_path(dos_path).value_or("");
  char cwd[4096];
  if (!host.empty() && ::getcwd(cwd, sizeof cwd)) {
    const std::string dir = std::string(cwd) + "/";
    if (host.compare(0, dir.size(), dir) == 0) host.erase(0, dir.size());
  }
  // A name the engine would read as one of its options ("-Y", "-TB").
  if (!host.empty() && host.front() == '-') host.insert(0, "./");
  return host.size() < engine::kArgWidth ? host : std::string();
}

void set_arg(int row, std::string_view text) {
  const std::size_t n = std::min(text.size(), std::size_t{engine::kArgWidth - 1});
  std::memcpy(engine::argvv[row], text.data(), n);
  engine::argvv[row][n] = '\0';
}

}  // namespace dispatch
