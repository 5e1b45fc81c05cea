// Whole files in and out, for the job's own files.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace dispatch {

// Every byte of an open stream, which is closed; nullopt when the stream is
// null or a read failed.
std::optional<std::string> read_all(std::FILE* in);

// Creates the file host_name (it must not exist; see engine/output.h) and
// writes bytes into it; false when any of it failed.
bool write_new(const std::string& host_name, std::string_view bytes);

}  // namespace dispatch
