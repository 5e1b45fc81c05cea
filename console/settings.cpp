#include "console/settings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/menu_state.h"
#include "console/uscita.h"
#include "engine/output.h"
#include "platform/dos.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace console {

const char kSettingsFile[] = "QVX.DAT";

namespace {

constexpr std::size_t kReadMax = 4096;  // a hand-edited file need not be read further

const char* skip_blanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace

bool load_settings() {
  std::FILE* in = platform::fopen(kSettingsFile, "rb");
  if (!in) return false;
  std::string text(kReadMax, '\0');
  text.resize(std::fread(text.data(), 1, kReadMax, in));
  std::fclose(in);

  // "%s%ld": a word (cut to what sigla holds) and a decimal number.
  const char* p = skip_blanks(text.c_str());
  const char* end = p;
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (end == p) return true;
  // A word of 45 characters is cut to 39, leaving room for the terminator; the number is still
  // looked for after the whole word, at end.
  const std::size_t n = std::min<std::size_t>(end - p, sizeof sigla - 1);
  std::memcpy(sigla, p, n);
  sigla[n] = '\0';

  char* number_end = nullptr;
  const long value = std::strtol(end, &number_end, 10);
  // strtol leaves number_end at its start when it finds no number, and bytes then keeps its value.
  if (number_end != end) bytes = static_cast<std::int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
  return true;
}

bool save_settings() {
  const auto host = platform::host_path(kSettingsFile);
  if (!host) return false;
  auto out = engine::open_output(host->c_str());
  if (!out) return false;
  const bool written = std::fprintf(out.get(), "%s %ld\r\n", sigla, static_cast<long>(bytes)) > 0;
  // The close comes first in the expression so that it also runs after a failed fprintf.
  return engine::close_output(out) == 0 && written;
}

void save_settings_or_exit() {
  if (save_settings()) return;
  platform::write_stdout("Cannot open output file.\n");
  platform::sleep(2);
  uscita();
}

}  // namespace console
