// Blank-delimited words, as the menu reads its answers and the send job
// the destination's kind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The first `count` words of text (blanks and tabs part them); fewer when
// text has fewer.
std::vector<std::string> words(std::string_view text, std::size_t count);

// The first word; empty when there is none.
std::string first_word(std::string_view text);

}  // namespace common
