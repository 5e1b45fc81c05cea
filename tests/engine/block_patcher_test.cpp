// The block patcher must leave a file as one positioned write per piece
// would, wherever the pieces fall, in any order, and never touch the file
// at or beyond its limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "engine/block_patcher.h"

namespace {

std::string contents(int fd) {
  std::string text(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)), '\0');
  EXPECT_EQ(pread(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  return text;
}

int file_with(const std::string& bytes) {
  std::FILE* file = std::tmpfile();
  const int fd = dup(fileno(file));
  std::fclose(file);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  return fd;
}

TEST(BlockPatcher, LeavesWhatAWriteAPieceLeaves) {
  std::mt19937 rng(62);
  for (int round = 0; round < 40; ++round) {
    const std::size_t limit = 1 + rng() % 300000;
    // The file may end before the limit (pieces then reach beyond its end)
    // and holds bytes beyond the limit that must stay.
    const std::size_t size = round % 3 == 0 ? rng() % limit : limit + rng() % 5000;
    std::string start(size, '\0');
    for (char& c : start) c = static_cast<char>(rng());
    const int patched = file_with(start), plain = file_with(start);
    {
      engine::block_patcher patcher(patched, static_cast<off_t>(limit));
      const int pieces = static_cast<int>(rng() % 3000);
      for (int i = 0; i < pieces; ++i) {
        const std::size_t n = 1 + rng() % 62;
        // Mostly rising, as correction files come; sometimes anywhere.
        const std::size_t at = rng() % 4 ? (i * limit / (pieces + 1)) : rng() % limit;
        if (at + n > limit) continue;
        std::string piece(n, '\0');
        for (char& c : piece) c = static_cast<char>(rng());
        const auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
        ASSERT_TRUE(patcher.put(static_cast<off_t>(at), bytes, n));
        ASSERT_EQ(pwrite(plain, piece.data(), n, static_cast<off_t>(at)), static_cast<ssize_t>(n));
      }
      if (round % 2) {
        ASSERT_TRUE(patcher.flush());
      }  // else its destructor writes what is left
    }
    ASSERT_EQ(contents(patched), contents(plain)) << "round " << round;
    close(patched);
    close(plain);
  }
}

TEST(BlockPatcher, AFailedWriteIsReported) {
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  engine::block_patcher patcher(fd, 1000);
  const unsigned char byte = 1;
  EXPECT_TRUE(patcher.put(10, &byte, 1));  // held, not yet written
  EXPECT_FALSE(patcher.flush());
  close(fd);
}

}  // namespace
