#include "dispatch/append.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

using AppendTest = DispatchTest;

// A mailbox program in a child process: as fast as it can, and at moments
// that vary, it takes its lock, reads the import file whole, records what
// it read (one chunk per import, its length first) and removes the file.
// It runs until its parent closes the pipe.
[[noreturn]] void mailbox(int stop) {
  std::mt19937 random(7);
  for (;;) {
    char byte;
    if (::read(stop, &byte, 1) == 0) _exit(0);
    const int lock = ::open("MAIL.LCK", O_RDONLY | O_CREAT | O_EXCL, 0600);
    if (lock < 0) continue;
    ::close(lock);
    const std::string chunk = TempDir::read("MAIL.IN");
    if (!chunk.empty()) {
      const std::string record = std::to_string(chunk.size()) + "\n" + chunk;
      const int out = ::open("imported", O_WRONLY | O_APPEND | O_CREAT, 0600);
      if (out < 0 || ::write(out, record.data(), record.size()) != static_cast<ssize_t>(record.size())) _exit(1);
      ::close(out);
    }
    ::unlink("MAIL.IN");
    ::unlink("MAIL.LCK");
    ::usleep(random() % 300);
  }
}

// Each import the mailbox made, in order.
std::vector<std::string> imports() {
  const std::string record = TempDir::read("imported");
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < record.size();) {
    const std::size_t line_end = record.find('\n', at);
    const std::size_t size = std::stoul(record.substr(at, line_end - at));
    chunks.push_back(record.substr(line_end + 1, size));
    at = line_end + 1 + size;
  }
  return chunks;
}

// Whether the mailbox has taken the import file within 10 seconds.
bool imported_soon(const char* name) {
  for (int wait = 0; wait < 10000; ++wait) {
    if (!std::filesystem::exists(name)) return true;
    ::usleep(1000);
  }
  return false;
}

// zoq appends job after job while the mailbox imports and removes the file
// at every moment: every job is imported (or still waits in the file)
// once, whole, and in order.
TEST_F(AppendTest, MailboxThatRemovesTheImportFileGetsEveryJobWholeAndOnce) {
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(stop[1]);
    mailbox(stop[0]);
  }
  ::close(stop[0]);
  std::vector<std::string> jobs;
  std::string all;
  for (int k = 0; k < 300; ++k) {
    std::string job = "SB QSPLIT @ITA < QQ1ABC\r\njob " + std::to_string(k) + "\r\n";
    job += std::string(static_cast<std::size_t>(4000 + 97 * k), static_cast<char>('a' + k % 26)) + "\r\n/EX\r\n";
    ASSERT_EQ(append_import("MAIL.IN", job), Appended::done) << k;
    jobs.push_back(job);
    all += job;
    // Now and then the mailbox is let import before the next job, however
    // busy the machine: imports happen while the jobs come.
    if (k % 20 == 19) {
      ASSERT_TRUE(imported_soon("MAIL.IN")) << k;
    }
  }
  ::close(stop[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::string received;
  std::size_t next = 0;
  const std::vector<std::string> chunks = imports();
  for (const std::string& chunk : chunks) {
    // A chunk is whole jobs, the next ones in order.
    std::size_t at = 0;
    while (at < chunk.size() && next < jobs.size() && chunk.compare(at, jobs[next].size(), jobs[next]) == 0)
      at += jobs[next++].size();
    EXPECT_EQ(at, chunk.size()) << "an import that ends inside job " << next;
    received += chunk;
  }
  received += TempDir::read("MAIL.IN");
  EXPECT_EQ(received, all) << "every job once, in order";
  EXPECT_GT(chunks.size(), 10u) << "the mailbox imported while the jobs came";
  EXPECT_FALSE(std::filesystem::exists("MAIL.LCK"));
}

}  // namespace
}  // namespace dispatch
