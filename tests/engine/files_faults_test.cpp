// Faults of the file helpers, each first seen from an operation: a stream
// whose reads fail, and a file put in its own place.
#include <cstdio>
#include <filesystem>

#include "correction_fixtures.h"
#include "engine/file_moves.h"
#include "engine/input.h"
#include "engine/operations.h"

namespace engine {
namespace {

using engine_test::CorrectionTest;

class FilesFaultsTest : public CorrectionTest {};

// A directory opened as a file, or a vanished disk: every reader's loop must
// end as at the end of the file.
TEST_F(FilesFaultsTest, MyFgetsEndsOnAReadError) {
  std::filesystem::create_directory("folder.p01");
  std::FILE* stream = std::fopen("folder.p01", "rb");  // opening works; every read fails
  ASSERT_NE(stream, nullptr);
  char line[81];
  int lines = 0;
  while (lines < 10 && my_fgets(line, 80, stream)) ++lines;
  std::fclose(stream);
  EXPECT_LE(lines, 1);
}

TEST_F(FilesFaultsTest, ReplaceByItselfKeepsTheFile) {
  const std::uint32_t stamp = engine_test::kFileTime;
  write_file("same", "payload");
  replace("same", "same", stamp);
  EXPECT_EQ(read_file("same"), "payload");
  EXPECT_EQ(engine_test::time_of("same"), stamp);
}

// The corrector puts the metafile ORIG.qmf in the place of the original
// file; when that is named ORIG.QMF too, it must not delete it.
TEST_F(FilesFaultsTest, OriginalNamedLikeItsMetafileSurvivesItsCorrection) {
  const std::string original = engine_test::random_bytes(3000, 5);
  write_original("orig.qmf", original);
  auto index = index_for("orig.qmf", original.size(), 20, {5});
  write_report(*index);
  ASSERT_EQ(encode({"orig.err", 20 * 62, 0}), 1);
  write_metafile("orig.qmf", original, *index);  // the receiver's side: the original is not there

  writing.noquery = true;  // as with -Y: no question whether orig.qmf may be overwritten
  EXPECT_EQ(correct({"orig.cor"}), 0);
  EXPECT_EQ(read_file("orig.qmf"), original);
}

}  // namespace
}  // namespace engine
