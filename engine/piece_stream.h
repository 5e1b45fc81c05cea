// The part files a scan has just written, read back from the bytes it wrote
// there: the same bytes, without a file opened and read again for every
// part.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A stream that reads text (which must outlive it) as a file holding it.
std::FILE* open_pieces(const std::vector<std::string_view>& text);

// The file name in dir as the scan wrote it, when it did: null otherwise.
std::FILE* open_written(const std::string& dir, const std::string& name);

}  // namespace engine
