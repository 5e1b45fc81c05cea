/*
 * Delivers the staging file to the mailbox program's import file. The output type picks the name,
 * and then either the staging bytes are appended or the staging file is renamed into place. An
 * append leaves the staging file where it is, while a successful rename uses it up.
 */
#include "dispatch/handover.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>

#include "console/state.h"
#include "dispatch/file_io.h"
#include "dispatch/workfiles.h"
#include "platform/dos.h"

namespace dispatch {
namespace {

constexpr std::array<const char*, 7> kImportFiles = {
    "TSTHOST.IN", "TSTHWIN.IN", "MAIL.IN", "MAIL.IN", "MAIL.IN", "QVX.OK", "QVX.OK"};

// The staging file is read in full first, so a read error leaves the import file untouched.
Appended append_staging(const char* name) {
  const auto bytes = read_all(platform::fopen(kStagingFile, "rb"));
  return bytes ? append_bytes(name, *bytes) : Appended::failed;
}

// The staging file renamed over the old name: the new QVX.OK appears whole
// or not at all.
Appended replace_qvx_ok(const char* name) {
  const auto from = platform::host_path(kStagingFile);
  const auto to = platform::host_path(name);
  if (!from || !to) return Appended::failed;
  struct stat status;
  // lstat looks at a link itself, not its target. A missing name passes, since rename then simply
  // creates it.
  if (::lstat(to->c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
    return S_ISDIR(status.st_mode) ? Appended::failed : Appended::not_regular_file;
  return std::rename(from->c_str(), to->c_str()) == 0 ? Appended::done : Appended::failed;
}

}  // namespace

std::string import_file(int hh) {
  return hh >= 0 && hh < static_cast<int>(kImportFiles.size()) ? kImportFiles[hh] : "";
}

Appended hand_over(int hh) {
  const std::string name = import_file(hh);
  if (name.empty()) return Appended::failed;
  // Types 5 and 6 share the name QVX.OK; only 5 replaces the file, and 6 appends like the others.
  return hh == console::kNewQvxOk ? replace_qvx_ok(name.c_str()) : append_staging(name.c_str());
}

}  // namespace dispatch
