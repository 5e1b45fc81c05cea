// What the dispatch tests share: a TZ setting and a file-size limit for one
// test, and a headless program in a fresh current directory with the console state of a filled
// menu.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/platform/scoped_env.h"
#include "tests/platform/temp_dir.h"

// TZ for one scope, the C library's zone following it.
class ScopedTZ {
 public:
  explicit ScopedTZ(const char* value) : tz_("TZ", value) { tzset(); }

 private:
  struct Tzset {
    ~Tzset() { tzset(); }
  };
  Tzset tzset_;  // destroyed after tz_ has put TZ back
  ScopedEnv tz_;
};

// Files may grow only up to `bytes` for the life of one test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

// A headless program in its own directory, the engine's output on its
// screen, and the console state at its start-up values.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest();
  ~DispatchTest() override;

  // size bytes of pseudo-random content under name, last written at mtime.
  static std::string make_file(const std::string& name, std::size_t size,
                               std::time_t mtime = 694701296);

  TempDir dir;
  ScopedTZ utc{"UTC0"};
};
