// qorva on what a hostile station can send: correction files and error
// reports that name other files, index info that lies about its length,
// names with control characters. None may fill, grow or leak another file,
// and the repair loop must close whatever the part files were called.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "engine/checksum_line.h"
#include "engine/code.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string le32(std::uint32_t v) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  return bytes;
}

class ReceivedDataTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    fs::create_directory(dir_ / "sender");
  }

  int run(const std::string& args) { return qorva_in(dir_, args, out_); }

  // NAME.bin of 20000 bytes as three parts NAME.p01 to NAME.p03, part 2
  // without its first data line; the original stays with the sender only.
  std::string incomplete_set(const std::string& name) {
    std::mt19937 rng(static_cast<unsigned>(name.size()));
    std::string bytes(20000, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    write("sender/" + name + ".bin", bytes);
    EXPECT_EQ(run("sender/" + name + ".bin -Y"), 0) << out_;
    std::string part = read(name + ".p02");
    part.erase(part.find("\r\n") + 2, 71);
    write(name + ".p02", part);
    return bytes;
  }

  // A file with the checksum line the engine would give it.
  void write_checked(const std::string& name, const std::string& text, const char* s1, const char* s2) {
    write(name, text);
    ASSERT_EQ(engine::crc_file((dir_ / name).c_str(), s1, s2, 0), 0);
  }

  std::string out_;
};

TEST_F(ReceivedDataTest, CorrectionFileOfAnotherOriginalIsNotAppliedToIt) {
  incomplete_set("other");
  ASSERT_EQ(run("other.p01"), 11) << out_;
  ASSERT_EQ(run("other.err sender/other.bin"), 0) << out_;
  const std::string metafile = read("other.qmf");
  incomplete_set("x");
  fs::rename(dir_ / "other.cor", dir_ / "x.cor");  // lying beside the x set

  EXPECT_NE(run("x.p01"), 0);
  EXPECT_NE(out_.find("\a\nCorrection file 'x.cor' is for 'other.bin', not for metafile 'x.qmf'. Not applied.\n"),
            std::string::npos)
      << out_;
  EXPECT_EQ(out_.find("successful!"), std::string::npos) << out_;
  EXPECT_EQ(read("other.qmf"), metafile);
  EXPECT_FALSE(exists("other.bin"));
  EXPECT_TRUE(exists("x.qmf"));
  EXPECT_TRUE(exists("x.err"));
}

// A 54-byte metafile whose index info claims a file of 4 GB, and a
// correction file without lines: the corrector would write the index info
// (or cut the "completed" file) at that length.
TEST_F(ReceivedDataTest, IndexInfoWithAForgedLengthGrowsNothing) {
  struct Case {
    const char* what;
    std::uint32_t lines_left;
    std::string runs;
  } cases[] = {
      {"a line still missing: the index info is rewritten", 1, le32(0) + le32(1)},
      {"no line missing: the file is cut and renamed", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string metafile = "QORVA-index\na.bin\na.bin\n" + le32(0) + std::string("\x01\x00", 2) +
                                 le32(c.lines_left) + c.runs + le32(0xFFFFFFFF) + le32(0xF0000000) + le32(0);
    write("a.qmf", metafile);
    write_checked("a.cor", " go_text. A.COR\r\nQORVA correction: A.BIN 0 001\r\n P00:\r\n________\r\n stop_text.\r\n",
                  "QORVA corr", " P00:\n");
    EXPECT_EQ(run("a.cor"), 7) << c.what << out_;
    EXPECT_NE(out_.find("\aInvalid index info.\n"), std::string::npos) << c.what << out_;
    EXPECT_EQ(fs::file_size(dir_ / "a.qmf"), metafile.size()) << c.what;
    EXPECT_FALSE(exists("a.bin")) << c.what;
  }
}

TEST_F(ReceivedDataTest, ReportNamesAreReducedAndNoControlCharacterIsShown) {
  write("a2jb.bin", std::string(124, 'a'));
  struct Case {
    const char* name;
    int status;
    const char* correction;  // empty: none written
  } cases[] = {
      {"A*\x1B[2Jb.BIN", 0, "a2jb.cor"},
      {"../A2JB.BIN", 0, "a2jb.cor"},
      {"\x1B[*]\x07", 7, ""},
  };
  for (const Case& c : cases) {
    write("r.err", std::string(" go_text. R.ERR\r\nQORVA error report: ") + c.name +
                       " 001 124\r\n01\r\n000 FFF\r\n[0]\r\n00\r\n");
    EXPECT_EQ(run("r.err -Y"), c.status) << out_;
    EXPECT_EQ(std::count_if(out_.begin(), out_.end(),
                            [](char ch) { return ch > 0 && ch < 0x20 && ch != '\a' && ch != '\n' && ch != '\r'; }),
              0)
        << out_;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string file = entry.path().filename().string();
      EXPECT_EQ(file.find_first_of("*[]\x1B\x07"), std::string::npos) << file;
    }
    if (c.correction[0]) {
      EXPECT_NE(read(c.correction).find("QORVA correction: A2JB.BIN 124 001"), std::string::npos);
      fs::remove(dir_ / c.correction);
    } else {
      EXPECT_NE(out_.find("the error report names no usable file"), std::string::npos) << out_;
    }
  }
}

// A report that names a file of the sender's directory and gives no length,
// or another one, would have its lines sent out in correction files.
TEST_F(ReceivedDataTest, ReportWithoutTheOriginalsLengthIsRefused) {
  write("MAIL.IN", std::string(500, 'm'));
  for (const char* length : {"", " 0", " 499"}) {
    write("r.err", std::string(" go_text. R.ERR\r\nQORVA error report: MAIL.IN 001") + length +
                       "\r\n01\r\n000 FFF\r\n[0]\r\n00\r\n");
    EXPECT_EQ(run("r.err -Y"), 15) << length;
    EXPECT_NE(out_.find(length[0] && length[1] != '0' ? "\aFilesize in error report differs from the original file!"
                                                      : "\aNo filesize in the error report"),
              std::string::npos)
        << out_;
    EXPECT_FALSE(exists("mail.cor")) << length;
  }
}

// Part files saved under another name: metafile, report and correction
// files all take the original's name, so the correction finds its metafile.
TEST_F(ReceivedDataTest, RenamedPartsStillCloseTheRepairLoop) {
  const std::string original = incomplete_set("data");
  for (const char* n : {"1", "2", "3"})
    fs::rename(dir_ / (std::string("data.p0") + n), dir_ / (std::string("x.p0") + n));
  EXPECT_EQ(run("x.p01"), 11) << out_;
  EXPECT_TRUE(exists("data.qmf"));
  EXPECT_TRUE(exists("data.err"));
  EXPECT_FALSE(exists("x.qmf"));
  EXPECT_EQ(run("x.p01"), 19);
  EXPECT_NE(out_.find("\aMetafile 'data.qmf' already exists.\n"), std::string::npos) << out_;

  fs::rename(dir_ / "data.err", dir_ / "sender/data.err");
  ASSERT_EQ(run("sender/data.err sender/"), 0) << out_;
  EXPECT_EQ(run("data.cor"), 0) << out_;
  EXPECT_EQ(read("data.bin"), original);
  EXPECT_FALSE(exists("data.qmf"));
}

}  // namespace
