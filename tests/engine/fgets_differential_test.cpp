// my_fgets takes whole runs of characters out of the stream's buffer; it
// must give what reading one character at a time gives, wherever the line
// ends and the buffer boundaries fall.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/input.h"

namespace {

// The definition: one character at a time; CR, CR LF and LF end a line.
std::vector<std::string> defined_lines(const std::string& text, std::size_t n) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  bool eof = false;
  while (!eof) {
    std::string line;
    while (line.size() < n) {
      if (at == text.size()) {
        eof = true;
        break;
      }
      char c = text[at++];
      if (c == '\r') {  // the look at the next character may meet the end
        if (at == text.size())
          eof = true;
        else if (text[at] == '\n')
          ++at;
        c = '\n';
      }
      line += c;
      if (c == '\n') break;
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> read_lines(const std::string& text, int n, std::size_t buffer_size) {
  std::FILE* file = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  std::setvbuf(file, nullptr, _IOFBF, buffer_size);
  std::vector<std::string> lines;
  std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
  while (engine::my_fgets(buffer.data(), n, file)) lines.emplace_back(buffer.data());
  std::fclose(file);
  return lines;
}

TEST(MyFgetsFastPath, ReadsAsOneCharacterAtATime) {
  std::mt19937 rng(71);
  const char pieces[] = {'a', 'b', '\r', '\n', '\xB0', ' '};
  const char* const tails[] = {"", "\r", "\n", "\r\n", "x"};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t length = rng() % 400;
    while (text.size() < length)
      text += rng() % 4 ? std::string(rng() % 90, pieces[rng() % 2])
                        : std::string(1, pieces[rng() % 6]);
    text += tails[round % 5];
    const int n = round % 2 ? 80 : 1 + static_cast<int>(rng() % 10);
    for (std::size_t buffer_size : {1, 2, 7, 71, 16384}) {
      ASSERT_EQ(read_lines(text, n, buffer_size), defined_lines(text, static_cast<std::size_t>(n)))
          << "round " << round << ", buffer " << buffer_size;
    }
  }
}

}  // namespace
