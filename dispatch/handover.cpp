#include "dispatch/handover.h"

#include <unistd.h>

#include <array>
#include <cstdio>

#include "console/state.h"
#include "dispatch/workfiles.h"
#include "platform/dos.h"

namespace dispatch {
namespace {

constexpr std::array<const char*, 7> kImportFiles = {
    "TSTHOST.IN", "TSTHWIN.IN", "MAIL.IN", "MAIL.IN", "MAIL.IN", "QVX.OK", "QVX.OK"};

bool copy_bytes(std::FILE* in, std::FILE* out) {
  char chunk[16384];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
    if (std::fwrite(chunk, 1, n, out) != n) return false;
  return !std::ferror(in) && std::fflush(out) == 0;
}

// Appends the staging file to `name`; on any failure the import file is cut
// back to its old length, so that no half job stays in it.
bool append_staging(const char* name) {
  std::FILE* in = platform::fopen(kStagingFile, "rb");
  if (!in) return false;
  std::FILE* out = platform::fopen(name, "ab");
  if (!out) {
    std::fclose(in);
    return false;
  }
  const long old_size = std::fseek(out, 0, SEEK_END) == 0 ? std::ftell(out) : -1;
  const bool copied = old_size >= 0 && copy_bytes(in, out);
  std::fclose(in);
  // Closed before the cut, so that no byte left in the stream's buffer is
  // written after it; when the copy was flushed, closing writes nothing.
  std::fclose(out);
  if (!copied && old_size >= 0)
    if (const auto host = platform::host_path(name)) (void)::truncate(host->c_str(), old_size);
  return copied;
}

bool replace_qvx_ok(const char* name) {
  platform::unlink(name);
  return platform::rename(kStagingFile, name) == 0;
}

}  // namespace

std::string import_file(int hh) {
  return hh >= 0 && hh < static_cast<int>(kImportFiles.size()) ? kImportFiles[hh] : "";
}

bool hand_over(int hh) {
  const std::string name = import_file(hh);
  if (name.empty()) return false;
  return hh == console::kNewQvxOk ? replace_qvx_ok(name.c_str()) : append_staging(name.c_str());
}

}  // namespace dispatch
