// A stream whose reads fail (a directory opened as a file, a vanished disk)
// must end every reader's loop as the end of the file does.
#include <cstdio>
#include <filesystem>

#include "engine/files.h"
#include "support.h"

namespace engine {
namespace {

using engine_test::EngineTest;

class ReadErrorTest : public EngineTest {};

TEST_F(ReadErrorTest, MyFgetsEndsOnAReadError) {
  std::filesystem::create_directory("folder.p01");
  std::FILE* stream = std::fopen("folder.p01", "rb");  // opening works; every read fails
  ASSERT_NE(stream, nullptr);
  char line[81];
  int lines = 0;
  while (lines < 10 && my_fgets(line, 80, stream)) ++lines;
  std::fclose(stream);
  EXPECT_LE(lines, 1);
}

}  // namespace
}  // namespace engine
