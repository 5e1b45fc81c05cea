// Fixtures of the correction tests: an original file, the index of the
// lines a receiver misses, its metafile and error report, built with the
// engine's own writers so that the tests see what a real receiver leaves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/checksum_line.h"
#include "engine/file_moves.h"
#include "engine/format.h"
#include "engine/metafile.h"
#include "engine/run_state.h"
#include "support.h"

namespace engine_test {

constexpr std::uint32_t kFileTime = 0x58B1659C;  // 2024-05-17 12:44:56

inline std::string random_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

inline void set_time(const std::string& name, std::uint32_t timestamp) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  ASSERT_NE(file, nullptr) << name;
  engine::set_filetime(file, timestamp);
  std::fclose(file);
}

inline std::uint32_t time_of(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (!file) return 0;
  std::uint32_t timestamp = engine::get_filetime(file);
  std::fclose(file);
  return timestamp;
}

// The data line a part file holds for global line g of bytes, numbered as
// line `number` of its part.
inline std::string data_line(const std::string& bytes, std::size_t g, int number) {
  unsigned char chunk[engine::kLineBytes] = {};
  bytes.copy(reinterpret_cast<char*>(chunk), engine::kLineBytes, g * engine::kLineBytes);
  char line[engine::kLineBuffer];
  engine::encode_data_line(line, chunk, number);
  return line;
}

class CorrectionTest : public EngineTest {
 protected:
  // The original file, `name` in the scratch directory, with its file time.
  void write_original(const std::string& name, const std::string& bytes,
                      std::uint32_t timestamp = kFileTime) {
    write_file(name, bytes);
    set_time(name, timestamp);
  }

  // The index a decoder keeps for the file when the lines `missing`
  // (global numbers) did not arrive.
  static std::unique_ptr<engine::m_index> index_for(const std::string& filename, std::size_t length,
                                                     int splitsize, const std::set<std::uint32_t>& missing,
                                                     std::uint32_t timestamp = kFileTime) {
    auto index = std::make_unique<engine::m_index>();
    index->clear();
    filename.copy(index->filename, engine::kFilenameSize - 1);
    filename.copy(index->full_name, engine::kFullNameSize - 1);
    index->length = static_cast<std::uint32_t>(length);
    index->timestamp = timestamp;
    index->splitsize = static_cast<std::uint16_t>(splitsize);
    for (std::uint32_t g : missing) index->set_missing(g);
    index->lines_left = static_cast<std::int32_t>(missing.size());
    return index;
  }

  // BASE.qmf as the decoder leaves it: the missing lines zero-filled, the
  // index info after the data.
  static void write_metafile(const std::string& meta_name, std::string bytes, const engine::m_index& index) {
    for (std::uint32_t g = 0; g * engine::kLineBytes < bytes.size(); ++g)
      if (index.missing(g)) bytes.replace(g * engine::kLineBytes, engine::kLineBytes, engine::kLineBytes, '\0');
    bytes.resize(index.length);
    write_file(meta_name, bytes);
    std::FILE* meta = std::fopen(meta_name.c_str(), "r+b");
    engine::write_index(meta, index, 0);
    std::fclose(meta);
  }

  // BASE.err for the index, as the receiver sends it back (written as with
  // -Y over the one an earlier step wrote).
  static void write_report(const engine::m_index& index) {
    const engine::RunScope scope({.noquery = true});
    EXPECT_EQ(engine::w_index_err(index, 1), 0);
  }

  // A report of our own making, with a checksum line when its title lets
  // one be computed.
  static void write_report_text(const std::string& name, const std::string& title, const std::string& list) {
    std::string text = " go_text. X.ERR\r\n" + title + "\r\n" + list + "00\r\n________\r\n stop_text.\r\n";
    write_file(name, text);
    engine::crc_file(name.c_str(), "QORVA error", "00\n", 0);
  }

  static void strip_checksum_line(const std::string& name) {
    std::string text = read_file(name);
    text.erase(text.find("CRC "), 10);
    write_file(name, text);
  }

  static bool checksum_ok(const std::string& correction_file) {
    return engine::crc_file(correction_file.c_str(), "QORVA corr", " P00:\n", 1) == 0;
  }
};

}  // namespace engine_test
