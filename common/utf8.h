// UTF-8, the host's encoding of terminal text and file names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace common::utf8 {

constexpr std::size_t kMaxBytes = 4;

// Writes the UTF-8 bytes of c into out; how many.
std::size_t encode(char32_t c, char (&out)[kMaxBytes]);

// Appends the UTF-8 bytes of c.
void append(std::string& out, char32_t c);

// Decodes the sequence at text[pos] and moves pos past it; nullopt when it
// is malformed or cut short.
std::optional<char32_t> next(std::string_view text, std::size_t& pos);

}  // namespace common::utf8
