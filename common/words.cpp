/*
 * Splits text by searching in turn for a word's start and its end.
 */
#include "common/words.h"

namespace common {
namespace {

constexpr std::string_view kBlanks = " \t";

}  // namespace

std::vector<std::string> words(std::string_view text, std::size_t count) {
  std::vector<std::string> found;
  std::size_t pos = 0;
  while (found.size() < count && (pos = text.find_first_not_of(kBlanks, pos)) != std::string_view::npos) {
    const std::size_t end = text.find_first_of(kBlanks, pos);
    found.emplace_back(text.substr(pos, end - pos));
    // After a word that ends the text this is npos, from which the next search finds nothing, so
    // the loop ends.
    pos = end;
  }
  return found;
}

std::string first_word(std::string_view text) {
  const auto first = words(text, 1);
  return first.empty() ? std::string() : first.front();
}

}  // namespace common
