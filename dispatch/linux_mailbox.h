// The Linux FBB mailbox: the import file its configuration names, and the
// hand-over into it that never lets the mailbox import half a job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dispatch/append.h"

namespace dispatch {

// The configuration the mailbox reads: the file FBBCONF names, else
// /etc/ax25/fbb/fbb.conf.
std::string fbb_config_file();

// The `import` value of a configuration ("import = /var/ax25/fbb/mail/mail.in")
// exactly as spelled; nullopt when the file cannot be read or names none.
std::optional<std::string> fbb_import_file(const std::string& config);

// The bytes into the import file at a host path. An existing file is
// appended to, as the mailbox's own scripts do, with the checks of
// append_bytes. A missing one is written complete under a temporary name
// beside it and linked into place, so the mailbox, which looks for it
// every minute, sees all of the job or nothing; when the file has appeared
// meanwhile the bytes are appended to it.
Appended deliver_to(const std::string& host_path, std::string_view bytes);

}  // namespace dispatch
