// qorva decoding what qorva encoded, as an operator runs it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <string>

#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class DecodeCommandTest : public ScratchDirTest {
 protected:
  int run(const std::string& args, const std::string& answers = "") { return qorva_in(dir_, args, out_, answers); }
  std::int64_t mtime(const std::string& name) {
    struct stat info {};
    stat((dir_ / name).c_str(), &info);
    return info.st_mtime;
  }
  // Writes name with random bytes and a fixed old file time.
  std::string original(const std::string& name, std::size_t size) {
    std::mt19937 rng(static_cast<std::uint32_t>(size));
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    write(name, bytes);
    // DOS file times count seconds in twos.
    const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    utimensat(AT_FDCWD, (dir_ / name).c_str(), times, 0);
    return bytes;
  }
  void remove_parts() {
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.path().extension().string().substr(0, 2) == ".p" || entry.path().extension() == ".qvl")
        fs::remove(entry.path());
  }

  // pic.jpg encoded into three parts, the second of which loses its line 0
  // on the way; the original is gone.
  std::string incomplete_set() {
    const std::string bytes = original("pic.jpg", 20000);
    EXPECT_EQ(run("pic.jpg -Y"), 0);
    std::string part = read("pic.p02");
    part.erase(part.find("\r\n") + 2, 71);
    write("pic.p02", part);
    fs::remove(dir_ / "pic.jpg");
    return bytes;
  }

  std::string out_;
};

TEST_F(DecodeCommandTest, DecodesWhatItEncodedWithTheOriginalsTime) {
  struct Case {
    std::size_t size;
    const char* options;
    const char* first_part;
  };
  const Case cases[] = {
      {1, "", "data.qvl"},          {61, "", "data.qvl"},          {62, "-S 1", "data.qvl"},
      {63, "-S 1", "data.p01"},     {124, "-S 1", "data.p01"},     {8556, "", "data.qvl"},
      {8557, "", "data.p01"},       {8557, "-SB 5850", "data.p01"}, {31744, "-S 512", "data.qvl"},
      {100000, "", "data.p01"},     {100000, "-SP 3", "data"},     {8094720, "-S 512", "data.p01"},
  };
  for (const Case& c : cases) {
    const std::string bytes = original("data.bin", c.size);
    const std::int64_t time = mtime("data.bin");
    ASSERT_EQ(run(std::string("data.bin -Y ") + c.options), 0) << c.size << out_;
    fs::remove(dir_ / "data.bin");
    ASSERT_EQ(run(c.first_part), 0) << c.size << " " << c.options << out_;
    EXPECT_EQ(read("data.bin"), bytes) << c.size << " " << c.options;
    EXPECT_EQ(mtime("data.bin"), time) << c.size;
    EXPECT_FALSE(exists("data.qmf"));
    remove_parts();
  }
}

TEST_F(DecodeCommandTest, IncompleteSetLeavesMetafileAndReportThatCanBeRecreated) {
  const std::string bytes = incomplete_set();

  EXPECT_EQ(run("pic.p01"), 11);
  EXPECT_NE(out_.find("Decoding of 'pic.jpg' not successful."), std::string::npos);
  const std::string report = read("pic.err");
  EXPECT_NE(report.find("QORVA error report: PIC.JPG 08A 20000\r\n02\r\n000 FFF\r\n"), std::string::npos)
      << report;
  EXPECT_EQ(read("pic.qmf").substr(0, 138 * 62), bytes.substr(0, 138 * 62));

  fs::remove(dir_ / "pic.err");
  EXPECT_EQ(run("pic.qmf"), 0);
  EXPECT_EQ(read("pic.err"), report);
  EXPECT_EQ(run("pic.p01"), 19);
  EXPECT_EQ(out_, "\aMetafile 'pic.qmf' already exists.\n");
  EXPECT_FALSE(exists("pic.jpg"));
}

// The error report is an output like the others: a file of its name is
// replaced only after the question, or with -Y. A refusal keeps the
// metafile, from which the report can be made later.
TEST_F(DecodeCommandTest, ErrorReportAsksBeforeReplacingAFile) {
  incomplete_set();
  const std::string question = "\a\nOutputfile 'pic.err' already exists, overwrite? [y/n/a] ";
  struct Case {
    const char* options;
    const char* answers;
    int status;
    const char* said;  // after the question, or null when none is asked
  } cases[] = {
      {"", "n", 10, "no\nBreak.\n"},
      {"", "y", 11, "yes\n"},
      {"-Y", "", 11, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " answered '" + c.answers + "'");
    write("pic.err", "the operator's own notes");
    EXPECT_EQ(run(std::string("pic.p01 ") + c.options, c.answers), c.status) << out_;
    EXPECT_EQ(out_.find(question + (c.said ? c.said : "")) != std::string::npos, c.said != nullptr) << out_;
    const bool replaced = c.status == 11;
    EXPECT_EQ(read("pic.err") == "the operator's own notes", !replaced);
    EXPECT_TRUE(exists("pic.qmf"));
    if (!replaced) {
      EXPECT_EQ(run("pic.qmf -Y"), 0) << "the metafile kept its index info";
    }
    EXPECT_NE(read("pic.err").find("QORVA error report: PIC.JPG"), std::string::npos);
    fs::remove(dir_ / "pic.qmf");
  }
}

// A metafile without index info never stands in the way: one that a
// refused question would leave is not left, and one that an interrupted
// run left is replaced by the next decode, after the overwrite question
// (or -Y). A file of the operator's under that name, in any letter case,
// is a file like any other: kept when the question is refused.
TEST_F(DecodeCommandTest, MetafileWithoutIndexInfoIsNeverLeftInTheWay) {
  const std::string bytes = original("pic.jpg", 20000);
  ASSERT_EQ(run("pic.jpg -Y"), 0);
  write("pic.jpg", "the operator's own pic.jpg");
  EXPECT_EQ(run("pic.p01", "n\n"), 10) << out_;
  EXPECT_NE(out_.find("Break."), std::string::npos) << out_;
  EXPECT_EQ(read("pic.jpg"), "the operator's own pic.jpg");
  EXPECT_FALSE(exists("pic.qmf"));
  fs::remove(dir_ / "pic.jpg");

  // It goes only when a set is there to take its place.
  write("pic.qmf", bytes.substr(0, 5000));
  fs::rename(dir_ / "pic.p01", dir_ / "pic.x01");
  EXPECT_EQ(run("pic.p01 -Y"), 2) << out_;
  EXPECT_EQ(read("pic.qmf"), bytes.substr(0, 5000));
  fs::rename(dir_ / "pic.x01", dir_ / "pic.p01");

  for (const char* options : {"", "-Y"}) {
    SCOPED_TRACE(std::string("decoded with '") + options + "'");
    write("pic.qmf", bytes.substr(0, 5000));  // the data written before the run was stopped
    EXPECT_EQ(run(std::string("pic.p01 ") + options, "y\n"), 0) << out_;
    EXPECT_EQ(*options != 0, out_.find("Outputfile 'pic.qmf' already exists") == std::string::npos) << out_;
    EXPECT_EQ(read("pic.jpg"), bytes);
    EXPECT_FALSE(exists("pic.qmf"));
    fs::remove(dir_ / "pic.jpg");
  }

  for (const char* name : {"pic.qmf", "PIC.QMF"}) {
    SCOPED_TRACE(name);
    write(name, "the operator's own notes");
    EXPECT_EQ(run("pic.p01", "n\n"), 10) << out_;
    EXPECT_NE(out_.find(std::string("Outputfile '") + name + "' already exists, overwrite? [y/n/a] no\nBreak.\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(read(name), "the operator's own notes");
    EXPECT_FALSE(exists("pic.jpg"));
    fs::remove(dir_ / name);
  }
}

}  // namespace
