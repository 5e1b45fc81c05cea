// The one place that maps DOS names to host names and back. Drive C: is the
// host root; a directory's host names that are no valid 8.3 name get an
// alias (LONGNA~1.TXT) that stays theirs for the whole run, whatever comes
// and goes in the directory; lookup of an existing name is case-insensitive
// with an exact match winning; a new name is created as the program spells
// it. DOS names are code page 437, host names UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dosnames {

struct Entry {
  std::string host;  // name in its host directory
  std::string dos;   // 8.3 name, upper case
};

// The entries of a host directory (without "." and ".."), in directory
// order, each with its DOS name.
std::vector<Entry> list(const std::string& host_dir);

// A DOS path (drive C: or none, "\" or "/") as a host path: each existing
// component found case-insensitively, the others as spelled; "C:" alone is
// the current directory. nullopt for another drive or an empty path.
std::optional<std::string> to_host(std::string_view dos_path);

// The host current directory as a DOS path ("C:\HOME\OP").
std::string current_dos_dir();

// Forgets every alias given (part of platform::reset).
void forget_aliases();

}  // namespace platform::dosnames
