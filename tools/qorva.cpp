// qorva: the QORVA engine on the command line. The arguments go into the
// engine's argument vector as they are; the exit status is 0 when the
// operation succeeded, else its result or the engine's exit code.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "tools/terminal_text.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kUsage =
    "Usage: qorva FILE [ORIGINAL] [OPTIONS]\n"
    "\n"
    "Encodes FILE into QORVA parts (name.qvl, or name.p01 onward, in the current\n"
    "directory), or works on what FILE's extension names:\n"
    "  .qvl .p01   decode the set of parts (a name without extension that does not\n"
    "              exist names a set too)\n"
    "  .cor .cNN   apply correction files to the metafile\n"
    "  .qmf        write the error report of a metafile again\n"
    "  .err        write correction files for an error report; ORIGINAL is the\n"
    "              file it speaks of, or the directory that holds it\n"
    "\n"
    "Options (in any letter case):\n"
    "  -S LINES    lines of 62 bytes per part (alone: 512)\n"
    "  -SP PARTS   the number of parts wanted\n"
    "  -SB BYTES   the largest size of a part file\n"
    "  -R PART     write only that part\n"
    "  -TB FILE    top and bottom texts for every part (@@TOP and @@BOTTOM sections)\n"
    "  -T TEXT     a last line for every file written\n"
    "  -Y          overwrite existing files without asking\n"
    "\n"
    "At most nine arguments of at most 79 characters each.\n"
    "  --help      show this text\n"
    "  --version   show the version\n";

constexpr const char* kVersion = "qorva 2.0\n";

int usage_error(const char* problem) {
  std::fprintf(stderr, "qorva: %s\n\n%s", problem, kUsage);
  return kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  if (argc > engine::kArgRows) return usage_error("too many arguments");
  for (int i = 1; i < argc; ++i)
    if (std::strlen(argv[i]) >= static_cast<std::size_t>(engine::kArgWidth))
      return usage_error("an argument is longer than 79 characters");

  const bool terminal = isatty(STDOUT_FILENO);
  static char last_written = '\n';
  if (terminal) {
    engine::Host host;
    host.write = [](std::string_view bytes) {
      std::string text = tools::cp437_to_utf8(bytes);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      if (!bytes.empty()) last_written = bytes.back();
    };
    engine::set_host(host);
  }
  for (int i = 1; i < argc; ++i) std::strcpy(engine::argvv[i], argv[i]);
  engine::argcc = argc;
  int result = engine::pippo();
  // A status row or progress bar ends in a carriage return; keep it in view.
  if (terminal && last_written == '\r') std::fputs("\n", stdout);
  if (engine::last_ok()) return 0;
  return result != 0 ? result : 1;
}
