#include "engine/repair_choice.h"

#include <cstring>
#include <string>
#include <string_view>

#include "engine/code.h"

namespace engine {

bool repair_choice::offer(const char* candidate) {
  int number;
  const bool own_check = frame_ ? check_char_holds(candidate) == 1 : data_line_ok(candidate, number);
  if (!own_check || (fits_ && !fits_(candidate))) return false;
  if (found_ == 1 && std::strcmp(first_, candidate) == 0) return false;
  if (found_ == 0) std::strcpy(first_, candidate);
  return ++found_ > 1;
}

namespace {

// Whether tail becomes sum by one character changed, removed or put in.
bool one_edit_away(std::string_view tail, std::string_view sum) {
  if (tail.size() == sum.size()) return tail[0] == sum[0] || tail[1] == sum[1];
  if (tail.size() + 1 == sum.size()) return tail[0] == sum[0] || tail[0] == sum[1];
  if (tail.size() == sum.size() + 1)
    for (std::size_t gone = 0; gone < tail.size(); ++gone)
      if (std::string(tail).erase(gone, 1) == sum) return true;
  return false;
}

}  // namespace

bool repair_choice::offer_summed_again(const char* damaged) {
  const std::string_view line(damaged);
  if (line.size() < kSecondSumAt + 1 || line.back() != '\n') return false;
  const std::string_view tail = line.substr(kSecondSumAt, line.size() - 1 - kSecondSumAt);
  char candidate[kLineBuffer + 1];
  std::memcpy(candidate, damaged, kSecondSumAt);
  add_crc2(candidate);
  if (!one_edit_away(tail, std::string_view(candidate + kSecondSumAt, kSecondSumDigits))) return false;
  std::strcpy(candidate + kLineChars, "\n");
  return offer(candidate);
}

repair_result repair_choice::take(char* line) const {
  if (found_ > 1) return repair_result::several;
  if (found_ == 0) return repair_result::none;
  std::strcpy(line, first_);
  return repair_result::one;
}

}  // namespace engine
