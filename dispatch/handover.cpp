#include "dispatch/handover.h"

#include <sys/stat.h>

#include <cstdio>

#include "dispatch/file_io.h"
#include "dispatch/linux_mailbox.h"
#include "dispatch/output_types.h"
#include "dispatch/workfiles.h"
#include "platform/dos.h"

namespace dispatch {
namespace {

std::optional<std::string> staged_messages() { return read_all(platform::fopen(kStagingFile, "rb")); }

Appended append_staging(const char* name) {
  const auto bytes = staged_messages();
  return bytes ? append_bytes(name, *bytes) : Appended::failed;
}

// The staging file renamed over the old name: the new QVX.OK appears whole
// or not at all.
Appended replace_import_file(const char* name) {
  const auto from = platform::host_path(kStagingFile);
  const auto to = platform::host_path(name);
  if (!from || !to) return Appended::failed;
  struct stat status;
  if (::lstat(to->c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
    return S_ISDIR(status.st_mode) ? Appended::failed : Appended::not_regular_file;
  return std::rename(from->c_str(), to->c_str()) == 0 ? Appended::done : Appended::failed;
}

bool uses_linux_mailbox(int hh, const std::string& fbb_import) { return hh == kFbb && !fbb_import.empty(); }

}  // namespace

std::string import_file(int hh, const std::string& fbb_import) {
  if (uses_linux_mailbox(hh, fbb_import)) return fbb_import;
  const OutputTypeFacts* type = output_type(hh);
  return type ? type->import_file : "";
}

Appended hand_over(int hh, const std::string& fbb_import) {
  const OutputTypeFacts* type = output_type(hh);
  if (!type) return Appended::failed;
  if (type->replaces) return replace_import_file(type->import_file);
  if (!uses_linux_mailbox(hh, fbb_import)) return append_staging(type->import_file);
  const auto bytes = staged_messages();
  return bytes ? deliver_to(fbb_import, *bytes) : Appended::failed;
}

}  // namespace dispatch
