// Data lines encoded ahead by threads: every encode must give the same
// part files, text and result as the encoder working alone, part by part,
// whatever the split, the part asked for or the failure on the way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/encoder.h"
#include "engine/run_state.h"
#include "engine/work_ahead.h"
#include "part_fixtures.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

using engine_test::Outcome;

constexpr time_t kInputTime = 1715950000;  // 2024-05-17

class EncodeAhead : public engine_test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    writing.noquery = true;
    engine::threaded_set_bytes = 0;  // threads even for these small files
    input = fixtures::random_bytes(40000, 21);
  }

  // A fresh directory holding the input (and what prepare() adds), one
  // encode, and everything it left.
  Outcome encode(int threads, std::int32_t blocksize, int part, void (*prepare)(engine::Writing&)) {
    for (const auto& entry : fs::directory_iterator(fs::current_path())) fs::remove_all(entry.path());
    write_file("in.bin", input);
    // One file time for every encode: the stop lines carry it.
    const utimbuf times{kInputTime, kInputTime};
    utime("in.bin", &times);
    if (prepare) prepare(writing);
    engine::work_threads = threads;
    output.clear();
    Outcome run{EngineTest::encode({"in.bin", blocksize, part}), output, {}};
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
      if (entry.is_regular_file()) run.files[entry.path().filename().string()] = read_file(entry.path().filename().string());
    return run;
  }

  std::string input;
};

TEST_F(EncodeAhead, SameAsTheEncoderAlone) {
  struct Case {
    const char* what;
    std::int32_t blocksize;
    int part;
    void (*prepare)(engine::Writing&);
  };
  const Case cases[] = {
      {"many parts", 620, 0, nullptr},
      {"parts of one line", 62, 0, nullptr},
      {"one part", 50000, 0, nullptr},
      {"a part count asked for", engine::kPartsRequest + 7, 0, nullptr},
      {"one part asked for", 620, 17, nullptr},
      {"the last part asked for", 620, 65, nullptr},
      {"a part file that cannot be made", 620, 0, [](engine::Writing&) { mkdir("in.p09", 0755); }},
      {"an end text", 1240, 0, [](engine::Writing& writing) { writing.endstr = "73 de test"; }},
  };
  for (const Case& c : cases) {
    const Outcome alone = encode(0, c.blocksize, c.part, c.prepare);
    EXPECT_EQ(encode(3, c.blocksize, c.part, c.prepare), alone) << c.what;
    EXPECT_FALSE(alone.files.empty()) << c.what;
  }
}

}  // namespace
