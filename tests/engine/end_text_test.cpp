// The end text (-T) is the last line of every text file the engine writes;
// a line feed inside it ends a line in CR LF like every other line end.
#include <functional>
#include <string>

#include "correction_fixtures.h"
#include "engine/encoder.h"
#include "engine/run_state.h"

namespace engine {
namespace {

using engine_test::CorrectionTest;

TEST_F(CorrectionTest, EndTextWithALineFeedEndsEachLineInCrLf) {
  const std::string original = engine_test::random_bytes(300, 4);
  write_original("e.bin", original);
  auto index = index_for("e.bin", original.size(), 2, {1});
  struct Case {
    const char* file;
    std::function<void()> write;
  } cases[] = {
      {"e.p01", [this] { EXPECT_EQ(encode({"e.bin", 124, 0}), 3); }},
      {"e.err",
       [&] {
         const RunScope scope(writing);
         EXPECT_EQ(w_index_err(*index, 1), 0);
       }},
      {"e.cor", [this] { EXPECT_EQ(encode({"e.err", kDefaultBlocksize, 0}), 1); }},
  };
  writing.endstr = "73\nde";
  for (const Case& c : cases) {
    c.write();
    const std::string text = read_file(c.file);
    EXPECT_EQ(text.substr(text.size() - 10), "\r\n73\r\nde\r\n") << c.file;
  }
}

}  // namespace
}  // namespace engine
