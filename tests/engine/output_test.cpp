// What a planted link, a hard link or a longer old file under an output's
// name does to the write.
#include "engine/output.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::output_mode;

// Writes text through the one output path; the result of close_output.
int write_output(const char* name, const std::string& text, output_mode mode = output_mode::rewrite) {
  engine::unique_output out = engine::open_output(name, mode);
  if (!out) return -errno;
  std::fwrite(text.data(), 1, text.size(), out.get());
  return engine::close_output(out);
}

// write_output() where files may grow to room bytes: a write beyond fails
// instead of killing the process.
int write_output_with_room(rlim_t room, const char* name, const std::string& text, output_mode mode) {
  rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit smaller{room, limit.rlim_max};
  auto* const previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &smaller);
  const int result = write_output(name, text, mode);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, previous);
  return result;
}

ino_t inode(const char* name) {
  struct stat status;
  return ::lstat(name, &status) == 0 ? status.st_ino : 0;
}

TEST(OutputTest, NewAndLongerOldFilesEndUpHoldingJustTheNewText) {
  TempDir dir;
  ASSERT_EQ(write_output("new.p01", "fresh"), 0);
  EXPECT_EQ(TempDir::read("new.p01"), "fresh");

  TempDir::write("old.p01", "a much longer old text");
  const ino_t before = inode("old.p01");
  ASSERT_EQ(write_output("old.p01", "short"), 0);
  EXPECT_EQ(TempDir::read("old.p01"), "short");
  EXPECT_EQ(inode("old.p01"), before);  // rewritten in place
  ASSERT_EQ(write_output("old.p01", ""), 0);
  EXPECT_EQ(TempDir::read("old.p01"), "");

  // One let go without close_output is closed the same way.
  TempDir::write("dropped.p01", "a much longer old text");
  std::fputs("short", engine::open_output("dropped.p01").get());
  EXPECT_EQ(TempDir::read("dropped.p01"), "short");
}

// A rewrite that the disk stops part-way leaves what was written, and
// nothing of the old file after it.
TEST(OutputTest, FailedRewriteLeavesNoOldBytesBehindTheNewOnes) {
  TempDir dir;
  TempDir::write("old.p01", std::string(100, 'o'));
  EXPECT_EQ(write_output_with_room(50, "old.p01", std::string(80, 'n'), output_mode::rewrite), EOF);
  EXPECT_EQ(TempDir::read("old.p01"), std::string(50, 'n'));
}

TEST(OutputTest, LinksUnderTheNameKeepTheirTargetsAndTheNameGetsAFileOfItsOwn) {
  TempDir dir;
  fs::create_directory("elsewhere");
  TempDir::write("elsewhere/victim", "precious");
  fs::create_symlink("elsewhere/victim", "sym.qvl");
  fs::create_symlink("elsewhere/absent", "dangling.qmf");
  fs::create_hard_link("elsewhere/victim", "hard.err");

  for (const char* name : {"sym.qvl", "dangling.qmf", "hard.err"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(write_output(name, "output"), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    EXPECT_EQ(TempDir::read(name), "output");
  }
  EXPECT_EQ(TempDir::read("elsewhere/victim"), "precious");
  EXPECT_EQ(fs::hard_link_count("elsewhere/victim"), 1u);
  EXPECT_FALSE(fs::exists("elsewhere/absent"));
}

TEST(OutputTest, ModesAndNamesThatAreNoRegularFile) {
  TempDir dir;
  fs::create_directory("dir.cor");
  EXPECT_EQ(write_output("dir.cor", "x"), -EISDIR);
  ASSERT_EQ(::mkfifo("pipe.c01", 0600), 0);
  EXPECT_EQ(write_output("pipe.c01", "x"), -EINVAL);

  TempDir::write("taken.qmf", "theirs");
  EXPECT_EQ(write_output("taken.qmf", "mine", output_mode::exclusive), -EEXIST);
  EXPECT_EQ(TempDir::read("taken.qmf"), "theirs");
  EXPECT_EQ(write_output("free.qmf", "mine", output_mode::exclusive), 0);
  fs::create_symlink("absent.qmf", "dangling.qmf");  // never followed
  EXPECT_EQ(write_output("dangling.qmf", "mine", output_mode::exclusive), -EEXIST);
  EXPECT_FALSE(fs::exists("absent.qmf"));

  // In place only into a regular file of its own.
  fs::create_symlink("taken.qmf", "sym.qmf");
  fs::create_hard_link("taken.qmf", "hard.qmf");
  const struct {
    const char* name;
    int error;
  } refused[] = {{"sym.qmf", ELOOP}, {"hard.qmf", EMLINK}, {"pipe.c01", EINVAL}, {"dir.cor", EISDIR}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    errno = 0;
    EXPECT_EQ(engine::open_for_update(r.name), nullptr);
    EXPECT_EQ(errno, r.error);
  }
  fs::remove("hard.qmf");
  std::FILE* update = engine::open_for_update("taken.qmf");
  ASSERT_NE(update, nullptr);
  std::fclose(update);
  EXPECT_EQ(TempDir::read("taken.qmf"), "theirs");

  // A seeking writer finds zeros, not the old bytes, where it skipped.
  engine::unique_output out = engine::open_output("taken.qmf", output_mode::fresh);
  ASSERT_TRUE(out);
  std::fseek(out.get(), 3, SEEK_SET);
  std::fputc('z', out.get());
  std::fseek(out.get(), 0, SEEK_SET);  // not the end: nothing is cut
  ASSERT_EQ(engine::close_output(out), 0);
  EXPECT_EQ(TempDir::read("taken.qmf"), std::string("\0\0\0z", 4));
}

// An append goes into the file that is there, at its end; what stands under
// the name and is no regular file of its own is left as it is.
TEST(OutputTest, AppendsGoToTheEndOfARegularFileOfItsOwnOnly) {
  TempDir dir;
  ASSERT_EQ(write_output("QVX.LOG", "one\n", output_mode::append), 0);
  ASSERT_EQ(write_output("QVX.LOG", "two\n", output_mode::append), 0);
  EXPECT_EQ(TempDir::read("QVX.LOG"), "one\ntwo\n");

  TempDir::write("theirs", "theirs");
  fs::create_symlink("theirs", "sym.in");
  fs::create_symlink("absent", "dangling.in");
  fs::create_hard_link("theirs", "hard.in");
  fs::create_directory("dir.in");
  ASSERT_EQ(::mkfifo("pipe.in", 0600), 0);
  const struct {
    const char* name;
    int error;
  } refused[] = {{"sym.in", ELOOP}, {"dangling.in", ELOOP}, {"hard.in", EMLINK}, {"dir.in", EISDIR},
                 {"pipe.in", ENXIO}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write_output(c.name, "job", output_mode::append), -c.error);
  }
  EXPECT_EQ(TempDir::read("theirs"), "theirs");
  EXPECT_EQ(fs::hard_link_count("theirs"), 2u);
  EXPECT_FALSE(fs::exists("absent"));
  EXPECT_TRUE(fs::is_symlink("sym.in"));
}

// An append the disk stops part-way is taken back whole: the file is as it
// was before it.
TEST(OutputTest, FailedAppendLeavesTheFileAsItWas) {
  TempDir dir;
  TempDir::write("MAIL.IN", std::string(30, 'o'));
  EXPECT_EQ(write_output_with_room(50, "MAIL.IN", std::string(80, 'n'), output_mode::append), EOF);
  EXPECT_EQ(TempDir::read("MAIL.IN"), std::string(30, 'o'));
}

}  // namespace

// A staged output holds its name back until it is complete: a write that
// fails or a run that ends before the commit leaves the old file (or no
// file) under the name; links there are replaced, never written through;
// a directory there stops it.
TEST(OutputTest, StagedOutputTakesItsNameOnlyWhenComplete) {
  TempDir dir;
  TempDir::write("old.err", "the old report");
  {
    engine::staged_output out("old.err");
    ASSERT_NE(out.get(), nullptr);
    EXPECT_TRUE(out.unnamed());
    std::fputs("half a new rep", out.get());
    std::fflush(out.get());
    EXPECT_EQ(TempDir::read("old.err"), "the old report") << "while it is written";
  }
  EXPECT_EQ(TempDir::read("old.err"), "the old report") << "never committed";
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1) << "nothing else left";

  fs::create_directory("elsewhere");
  TempDir::write("elsewhere/victim", "precious");
  fs::create_symlink("elsewhere/victim", "sym.cor");
  fs::create_hard_link("elsewhere/victim", "hard.c01");
  for (const char* name : {"old.err", "sym.cor", "hard.c01", "new.err"}) {
    SCOPED_TRACE(name);
    engine::staged_output out(name);
    ASSERT_NE(out.get(), nullptr);
    std::fputs("complete", out.get());
    ASSERT_EQ(out.commit(), 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
    EXPECT_EQ(TempDir::read(name), "complete");
  }
  EXPECT_EQ(TempDir::read("elsewhere/victim"), "precious");

  // In another directory, where the name is held back just the same.
  fs::create_directory("sub");
  {
    engine::staged_output out("sub/new.cor");
    ASSERT_NE(out.get(), nullptr);
    std::fputs("in sub", out.get());
    EXPECT_FALSE(fs::exists("sub/new.cor"));
    ASSERT_EQ(out.commit(), 0);
  }
  EXPECT_EQ(TempDir::read("sub/new.cor"), "in sub");

  fs::create_directory("dir.err");
  engine::staged_output refused("dir.err");
  EXPECT_EQ(refused.get(), nullptr);
  EXPECT_EQ(errno, EISDIR);
}

// A pending output is removed when the run ends from inside the engine, but
// only while it is still the file this run created: a file another run has
// put under the name since stays, and so does one no longer pending.
TEST(OutputTest, PendingOutputRemovesOnlyTheFileItCreated) {
  TempDir dir;
  const auto pending_file = [](const char* name, auto&& while_pending) {
    engine::unique_output out = engine::open_output(name, output_mode::fresh);
    ASSERT_TRUE(out);
    engine::pending_output pending(name, out.get());
    while_pending();
  };

  pending_file("own.qmf", [] { engine::remove_pending_outputs(); });
  EXPECT_FALSE(fs::exists("own.qmf")) << "still this run's file";

  pending_file("taken.qmf", [] {
    TempDir::write("other", "another run's");
    fs::rename("other", "taken.qmf");
    engine::remove_pending_outputs();
  });
  EXPECT_EQ(TempDir::read("taken.qmf"), "another run's");

  pending_file("kept.qmf", [] {});
  engine::remove_pending_outputs();
  EXPECT_TRUE(fs::exists("kept.qmf")) << "no longer pending";
}

// One run at a time holds an output, and only while the name is still its
// file.
TEST(OutputTest, LockHeldByOneRunAndOnlyWhileTheNameIsItsFile) {
  TempDir dir;
  engine::unique_output first = engine::open_output("meta.qmf");
  ASSERT_TRUE(first);
  EXPECT_TRUE(engine::lock_output(first.get(), "meta.qmf"));
  std::FILE* second = engine::open_for_update("meta.qmf");
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(engine::lock_output(second, "meta.qmf")) << "held by the first";
  std::fclose(second);

  engine::unique_output replaced = engine::open_output("old.qmf");
  ASSERT_TRUE(replaced);
  TempDir::write("new", "");
  fs::rename("new", "old.qmf");
  EXPECT_FALSE(engine::lock_output(replaced.get(), "old.qmf")) << "the name is another file now";
  EXPECT_FALSE(engine::lock_output(replaced.get(), "gone.qmf")) << "and no file at all here";
}
