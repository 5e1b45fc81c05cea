// UTF-8, the host's encoding of terminal text and file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common::utf8 {

// Appends the UTF-8 bytes of c.
void append(std::string& out, char32_t c);

// Decodes the sequence at text[pos] and moves pos past it; nullopt when it
// is malformed or cut short.
std::optional<char32_t> next(std::string_view text, std::size_t& pos);

}  // namespace common::utf8
