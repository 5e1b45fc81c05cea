// Appending to a file the job does not own (an import file, the log): never
// through a symbolic link, never into a file that has other hard links, only
// into a regular file (created when missing); a failed append is cut back
// to the old length, so that no half job stays in the file.
#pragma once

#include <string>
#include <string_view>

namespace dispatch {

enum class Appended { done, symbolic_link, other_links, not_regular_file, failed };

// Appends bytes to the file a DOS name stands for.
Appended append_bytes(const char* dos_name, std::string_view bytes);
// The same for a host path.
Appended append_to_path(const std::string& host_path, std::string_view bytes);

// Writes every byte to a file descriptor; false when a write failed.
bool write_all(int fd, std::string_view bytes);

// What went wrong, for a message: "Can't write MAIL.IN", "MAIL.IN is a
// symbolic link".
std::string why_not(Appended result, std::string_view name);

}  // namespace dispatch
