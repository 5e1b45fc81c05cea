// The solving rebuild() against the one-by-one rebuild_search(): same result
// and same repaired line on damaged lines of every kind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "engine/code.h"
#include "engine/format.h"
#include "engine/rebuild.h"

namespace {

struct Outcome {
  int result;
  std::string line;
  bool operator==(const Outcome&) const = default;
};

Outcome run(int (*rebuilder)(char*, int), const std::string& damaged, int flag) {
  char buffer[81] = {};
  std::memcpy(buffer, damaged.data(), damaged.size());
  const int result = rebuilder(buffer, flag);
  return {result, buffer};
}

unsigned pick(std::mt19937& rng, unsigned low, unsigned high) {
  return low + static_cast<unsigned>(rng() % (high - low + 1));
}

// Framed lines as the line reader returns them: 69 characters and "\n".
std::string random_data(std::mt19937& rng) {
  unsigned char bytes[engine::kLineBytes];
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  char line[engine::kLineBuffer];
  engine::encode_data_line(line, bytes, static_cast<int>(pick(rng, 0, 511)));
  return std::string(line) + "\n";
}

std::string random_header(std::mt19937& rng) {
  char line[engine::kLineBuffer];
  engine::format_header_line(line, pick(rng, 1, 255), pick(rng, 1, 255), "NAME.EXT",
                             pick(rng, 1, 8094720), pick(rng, 1, 512), pick(rng, 1, 512));
  return std::string(line) + "\n";
}

std::string random_stop(std::mt19937& rng) {
  char line[engine::kLineBuffer];
  char name[16];
  std::snprintf(name, sizeof name, "NAME.P%02X", pick(rng, 1, 255));
  engine::format_stop_line(line, name, pick(rng, 1, 255), static_cast<std::uint32_t>(rng()));
  return std::string(line) + "\n";
}

// One changed (to a code character or any other), lost or doubled character.
void add_fault(std::string& line, std::mt19937& rng) {
  const std::size_t at = rng() % (line.size() - 1);  // the "\n" stays
  switch (rng() % 3) {
    case 0: {
      unsigned char c = rng() % 2 ? engine::code[rng() % 216] : 1 + rng() % 255;
      line[at] = static_cast<char>(c == '\n' ? '~' : c);
      break;
    }
    case 1: line.erase(at, 1); break;
    case 2: line.insert(at, 1, line[at]); break;
  }
}

class RebuildDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::init_crctab();
    engine::init_decodetab();
    engine::init_codetab();
  }
};

TEST_F(RebuildDifferential, AgreesWithTheSearchOnOneToThreeRandomFaults) {
  std::mt19937 rng(2026);
  int repaired = 0;
  for (int round = 0; round < 600; ++round) {
    const int flag = static_cast<int>(rng() % 3);
    const std::string intact = flag == engine::kRebuildData     ? random_data(rng)
                               : flag == engine::kRebuildHeader ? random_header(rng)
                                                                : random_stop(rng);
    std::string damaged = intact;
    for (int f = 0; f <= round % 3; ++f) add_fault(damaged, rng);
    const Outcome searched = run(engine::rebuild_search, damaged, flag);
    ASSERT_EQ(run(engine::rebuild, damaged, flag), searched) << "round " << round << ": " << damaged;
    repaired += searched.result;
  }
  EXPECT_GT(repaired, 150);  // most single faults, a few of the others
}

TEST_F(RebuildDifferential, AgreesOnIntactAndOddLengthLines) {
  std::mt19937 rng(3);
  const std::string data = random_data(rng);
  const std::string header = random_header(rng);
  const std::string cases[] = {data, header, data.substr(0, 67) + "\n", data + "x",
                               std::string(69, '!') + "\n", header.substr(0, 69)};
  for (const std::string& line : cases)
    for (int flag : {engine::kRebuildData, engine::kRebuildHeader})
      EXPECT_EQ(run(engine::rebuild, line, flag), run(engine::rebuild_search, line, flag)) << line;
}

// Characters c and c ^ 0x80 at position 1 give the same 15-bit second
// checksum, the only such pair in a line. With the marker at 59 both can also
// pass the check character; then code-table order decides.
TEST_F(RebuildDifferential, CodeTableOrderBreaksATieAtOnePosition) {
  std::mt19937 rng(5);
  std::string intact;
  for (int tries = 0; tries < 10000 && intact.empty(); ++tries) {
    char line[81] = " g";
    for (int i = 2; i < 59; ++i) line[i] = static_cast<char>(engine::code[rng() % 216]);
    std::strcpy(line + 59, "\xB0\xB1\xB2\xDB?abc");
    engine::mcrc(line, 1);
    engine::add_crc2(line);
    char twin[81];
    std::strcpy(twin, line);
    twin[1] = static_cast<char>(twin[1] ^ 0x80);
    if (engine::mcrc(twin, 0)) intact = std::string(line) + "\n";
  }
  ASSERT_FALSE(intact.empty());
  std::string damaged = intact;
  damaged[1] = '#';
  const Outcome searched = run(engine::rebuild_search, damaged, engine::kRebuildHeader);
  EXPECT_EQ(searched, (Outcome{1, intact}));
  EXPECT_EQ(run(engine::rebuild, damaged, engine::kRebuildHeader), searched);
}

}  // namespace
