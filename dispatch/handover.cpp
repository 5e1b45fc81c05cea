/*
 * Moves the finished staging file into the import file that the output type calls for. The type's
 * facts choose the way: a type that replaces gets a rename, a Linux mailbox gets deliver_to, and
 * the rest get an append, under the mailbox's lock when the name is MAIL.IN. Except for the
 * rename, the staged messages are read whole before the target is touched.
 */
#include "dispatch/handover.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dispatch/file_io.h"
#include "dispatch/linux_mailbox.h"
#include "dispatch/output_types.h"
#include "platform/dos.h"

namespace dispatch {
namespace {

// MAIL.IN is the mailbox programs' (FBB's): they import it and remove it,
// under their lock.
bool read_and_removed_by_mailbox(const char* name) { return std::strcmp(name, "MAIL.IN") == 0; }

std::optional<std::string> staged_messages(const std::string& staging) {
  // read_all also takes the null that fopen gives for a file it cannot open.
  return read_all(std::fopen(staging.c_str(), "rb"));
}

Appended append_staging(const std::string& staging, const char* name) {
  const auto bytes = staged_messages(staging);
  if (!bytes) return Appended::failed;
  return read_and_removed_by_mailbox(name) ? append_import(name, *bytes) : append_bytes(name, *bytes);
}

// The staging file renamed over the old name: the new QVX.OK appears whole
// or not at all.
Appended replace_import_file(const std::string& staging, const char* name) {
  const auto to = platform::host_path(name);
  if (!to) return Appended::failed;
  struct stat status;
  // lstat looks at the name itself, so a link counts as a link and not as its target. A missing
  // name passes too, and rename then creates it.
  if (::lstat(to->c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
    return S_ISDIR(status.st_mode) ? Appended::failed : Appended::not_regular_file;
  return std::rename(staging.c_str(), to->c_str()) == 0 ? Appended::done : Appended::failed;
}

bool uses_linux_mailbox(int hh, const std::string& fbb_import) { return hh == kFbb && !fbb_import.empty(); }

}  // namespace

std::string import_file(int hh, const std::string& fbb_import) {
  if (uses_linux_mailbox(hh, fbb_import)) return fbb_import;
  const OutputTypeFacts* type = output_type(hh);
  return type ? type->import_file : "";
}

Appended hand_over(int hh, const std::string& staging, const std::string& fbb_import) {
  const OutputTypeFacts* type = output_type(hh);
  if (!type) return Appended::failed;
  if (type->replaces) return replace_import_file(staging, type->import_file);
  if (!uses_linux_mailbox(hh, fbb_import)) return append_staging(staging, type->import_file);
  const auto bytes = staged_messages(staging);
  return bytes ? deliver_to(fbb_import, *bytes) : Appended::failed;
}

}  // namespace dispatch
