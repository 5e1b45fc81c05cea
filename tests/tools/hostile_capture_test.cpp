// What a hostile station can send a receiving station: headers that claim
// far more than they carry, headers that disagree with themselves, inputs
// that never end, a FIFO under a part's name. Each run must end with the
// engine's own message and status, use disk and memory in proportion to
// what arrived, and leave the sound sets of the same capture decoded.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/format.h"
#include "stations.h"

namespace {

namespace fs = std::filesystem;

// A header with every check it carries, whatever its numbers claim.
std::string forged_header(int part, int parts, const char* name, long length, int lines, int n) {
  char line[engine::kLineBuffer];
  engine::format_header_line(line, part, parts, name, length, lines, n);
  return std::string(line) + "\r\n";
}

// The disk blocks under a directory, in bytes.
std::uintmax_t disk_use(const fs::path& dir) {
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0) bytes += static_cast<std::uintmax_t>(info.st_blocks) * 512;
  }
  return bytes;
}

class HostileCaptureTest : public StationsTest {
 protected:
  void SetUp() override {
    StationsTest::SetUp();
    sound_ = original("sound.bin", 5000, 11);
    ASSERT_EQ(run("sender", "sound.bin"), 0) << out_;
  }

  // qorva in the receiver's folder under a time limit (timeout's 124 when
  // it ran out).
  int run_bounded(const std::string& args) {
    const std::string command = "cd " + (dir_ / "receiver").string() + " && timeout 60 " QORVA_BIN " " + args +
                                " </dev/null >stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    out_ = read("receiver/stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string sound_;
};

// Twenty bare headers claiming the largest set each: nothing to decode, and
// next to no disk used, with or without --missing-parts.
TEST_F(HostileCaptureTest, HeadersAloneTakeNoDiskAndDecodeNothing) {
  std::string capture;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "BIG" + std::to_string(i) + ".ZIP";
    capture += forged_header(1 + i % 3, 255, name.c_str(), engine::kMaxFileLength, 512, 512);
  }
  write("receiver/capture.txt", capture + read("sender/sound.qvl"));
  for (const char* options : {"", " --missing-parts"}) {
    SCOPED_TRACE(options);
    EXPECT_EQ(run("receiver", std::string("--scan capture.txt -Y") + options), 2) << out_;
    EXPECT_NE(out_.find("'big0.zip': no data line found; nothing to decode.\n"), std::string::npos) << out_;
    EXPECT_FALSE(exists("receiver/big0.qmf"));
    EXPECT_LT(disk_use(dir_ / "receiver"), 1u << 20);
    expect_restored("sound.bin", sound_);
  }
}

// One data line of a set that claims 255 parts: the error report lists the
// rest, and the metafile's missing lines are holes, not written zeros.
TEST_F(HostileCaptureTest, MissingLinesOfAClaimedSetTakeNoDisk) {
  const std::string big = original("big.bin", engine::kMaxFileLength, 12);
  ASSERT_EQ(run("sender", "big.bin -S 512"), 0) << out_;
  const std::vector<std::string> part1 = lines_of("sender/big.p01");
  write("receiver/capture.txt", part1[0] + "\r\n" + part1[1] + "\r\n");
  EXPECT_EQ(run("receiver", "--scan capture.txt --missing-parts -Y"), 11) << out_;
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "receiver/big.qmf").c_str(), &info), 0);
  EXPECT_GT(info.st_size, engine::kMaxFileLength);
  EXPECT_LT(static_cast<std::uintmax_t>(info.st_blocks) * 512, 1u << 20);
  EXPECT_EQ(listed("receiver/big.err").size(), 255u * 512 - 1);
}

// Headers whose numbers cannot describe a set, or that disagree with the
// other parts of their name: refused with the scan's own words, and the
// sound set of the same capture is decoded.
TEST_F(HostileCaptureTest, HeadersThatCannotBeASetAreRefusedAndTheScanGoesOn) {
  struct Case {
    const char* what;
    std::string headers;
    const char* said;  // null: the headers are passed over as text
    int status;
  } cases[] = {
      {"more parts than the length fills", forged_header(1, 255, "MAPS.ZIP", 1000, 512, 512) +
                                               forged_header(2, 255, "MAPS.ZIP", 1000, 512, 512),
       nullptr, 0},
      {"one part holding more than one part's lines", forged_header(1, 1, "MAPS.ZIP", 9000, 50, 50), nullptr, 0},
      {"two lengths under one name", forged_header(1, 2, "MAPS.ZIP", 4000, 50, 50) +
                                         forged_header(2, 2, "MAPS.ZIP", 4100, 17, 50),
       "'maps.p02': part 002 of another file of that name; not used.\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_ / "receiver")) fs::remove(entry.path());
    write("receiver/capture.txt", c.headers + read("sender/sound.qvl"));
    EXPECT_EQ(run("receiver", "--scan capture.txt --missing-parts -Y"), c.status) << out_;
    EXPECT_EQ(out_.find("Write error"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("wrong length"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("'maps.zip'") == std::string::npos, c.said == nullptr) << out_;
    if (c.said) {
      EXPECT_NE(out_.find(c.said), std::string::npos) << out_;
    }
    expect_restored("sound.bin", sound_);
  }
}

// Inputs that never end: read up to a bound and refused, the rest of the
// scan done; never a signal, never all of memory (the bound is what the
// message shows: before it, /dev/zero was read until memory ran out).
TEST_F(HostileCaptureTest, InputsThatNeverEndAreRefusedWithinBoundedMemory) {
  write("receiver/capture.txt", read("sender/sound.qvl"));
  ASSERT_EQ(symlink("/dev/zero", (dir_ / "receiver/zeros.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ / "receiver/endless.txt").c_str(), 0600), 0);
  std::thread writer([path = dir_ / "receiver/endless.txt"] {
    // Ends when the scan closes its end of the FIFO.
    const std::string command = "timeout 60 sh -c 'yes QORVA > " + path.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {}
  });
  const int status = run_bounded("--scan zeros.txt endless.txt capture.txt -Y");
  writer.join();
  EXPECT_EQ(status, 2) << out_;
  for (const char* name : {"zeros.txt", "endless.txt"})
    EXPECT_NE(out_.find(std::string("\a'") + name + "': not a regular file, and longer than 64 MB; not scanned.\n"),
              std::string::npos)
        << out_;
  expect_restored("sound.bin", sound_);
}

// A FIFO under the name of a part is read once, as the decode reaches it:
// looking whether the set is there never opens it.
TEST_F(HostileCaptureTest, APartThatIsAFifoIsReadOnce) {
  ASSERT_EQ(mkfifo((dir_ / "receiver/sound.qvl").c_str(), 0600), 0);
  std::thread writer([this] {
    const std::string command = "timeout 60 sh -c 'cat " + (dir_ / "sender/sound.qvl").string() + " > " +
                                (dir_ / "receiver/sound.qvl").string() + "'";
    if (std::system(command.c_str()) != 0) {}
  });
  EXPECT_EQ(run_bounded("sound.qvl"), 0) << out_;
  writer.join();
  EXPECT_NE(out_.find("Decoding successful! 'sound.bin', 5000 bytes."), std::string::npos) << out_;
}

}  // namespace
