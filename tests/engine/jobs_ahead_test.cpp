// Jobs done ahead by threads and taken in order: each job waited for is
// done once, by a thread or left to the caller, and a thread that runs out
// of memory leaves its job to the caller.
#include "engine/jobs_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kJobs = 200;

TEST(JobsAhead, WithoutThreadsEachJobIsDoneWhenWaitedFor) {
  std::vector<std::size_t> done;
  engine::jobs_ahead ahead(1, kJobs, 0, [&](std::size_t k) { done.push_back(k); });
  for (std::size_t k : {1, 2, 5}) EXPECT_TRUE(ahead.wait(k));
  EXPECT_EQ(done, (std::vector<std::size_t>{1, 2, 5}));
}

// Jobs that take a while, and a caller that takes as long over those left
// to it: the threads start late, so some are left to the caller, some are
// waited for while they run, and some of those at the end the caller does
// itself meanwhile.
TEST(JobsAhead, AJobWaitedForIsDoneOnceOrLeftToTheCaller) {
  auto work = [] { std::this_thread::sleep_for(std::chrono::microseconds(50)); };
  const std::thread::id caller = std::this_thread::get_id();
  for (int round = 0; round < 5; ++round) {
    std::vector<std::atomic<int>> runs(kJobs), by_caller(kJobs);
    std::vector<int> done(kJobs);
    {
      engine::jobs_ahead ahead(1, kJobs, 3, [&](std::size_t k) {
        work();
        ++runs[k];
        by_caller[k] = std::this_thread::get_id() == caller;
      });
      for (std::size_t k = 1; k < kJobs; ++k) {
        done[k] = ahead.wait(k);
        if (!done[k]) work();
      }
    }
    int left = 0, helped = 0;
    for (std::size_t k = 0; k < kJobs; ++k) {
      EXPECT_EQ(runs[k].load(), done[k]) << k;
      left += k > 0 && !done[k];
      helped += by_caller[k];
    }
    EXPECT_LT(left + helped, static_cast<int>(kJobs) - 1);  // the threads did some
    EXPECT_GT(helped, 0);
  }
}

TEST(JobsAhead, AThreadOutOfMemoryLeavesItsJobToTheCaller) {
  for (bool out_of_memory : {false, true}) {
    std::atomic<bool> begun = false;
    engine::jobs_ahead ahead(1, 2, 1, [&](std::size_t) {
      begun = true;
      begun.notify_one();
      if (out_of_memory) throw std::bad_alloc();
    });
    begun.wait(false);  // a thread has the job
    EXPECT_EQ(ahead.wait(1), !out_of_memory);
  }
}

}  // namespace
