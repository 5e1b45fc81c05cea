// Appending to a file the job does not own (an import file, the log), by
// the output rule's append (engine/output.h): never through a symbolic
// link, never into a file that has other hard links, only into a regular
// file (created when missing), never into one found removed; a failed
// append is cut back to the old length, so that no half job stays in the
// file.
#pragma once

#include <string>
#include <string_view>

namespace dispatch {

enum class Appended { done, symbolic_link, other_links, not_regular_file, failed };

// Appends bytes to the file a DOS name stands for.
Appended append_bytes(const char* dos_name, std::string_view bytes);

// Writes every byte to a file descriptor; false when a write failed.
bool write_all(int fd, std::string_view bytes);

// Appends bytes to an import file that a mailbox program reads and
// removes, under the program's lock (the file's name with the extension
// "lck", made exclusively, as Linux FBB makes mail.lck beside mail.in):
// the mailbox never reads half an append, and never removes the file while
// it is appended to.
Appended append_import(const char* dos_name, std::string_view bytes);
// The same for a host path (a Linux mailbox's import file).
Appended append_import_at(const std::string& host_path, std::string_view bytes);

// What went wrong, for a message: "Can't write MAIL.IN", "MAIL.IN is a
// symbolic link".
std::string why_not(Appended result, std::string_view name);

}  // namespace dispatch
