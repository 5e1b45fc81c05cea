// One reset before each run puts every subsystem back as at program start,
// whatever an earlier run left behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/menu_state.h"
#include "console/zoq.h"
#include "engine/command.h"
#include "platform/dosnames.h"
#include "platform/headless.h"
#include "platform/system.h"
#include "tests/platform/temp_dir.h"

namespace {

int handled = 0;
void count_interrupt() { ++handled; }

std::string alias_of(const std::string& host) {
  for (const auto& e : platform::dosnames::list(std::filesystem::current_path()))
    if (e.host == host) return e.dos;
  return "";
}

TEST(ResetProgram, ForgetsWhatTheLastRunLeft) {
  TempDir dir;
  platform::headless::start();
  // An alias stays given for the whole run, even once its file is gone.
  TempDir::write("long name one.txt", "");
  ASSERT_EQ(alias_of("long name one.txt"), "LONGNA~1.TXT");
  std::filesystem::remove("long name one.txt");
  TempDir::write("long name two.txt", "");
  ASSERT_EQ(alias_of("long name two.txt"), "LONGNA~2.TXT");
  console::h[0] = "Word";
  console::sigla[0] = 'Q';
  engine::argcc = 3;
  platform::on_interrupt(count_interrupt);
  platform::request_interrupt();

  console::reset_program();

  EXPECT_EQ(alias_of("long name two.txt"), "LONGNA~1.TXT");
  EXPECT_EQ(console::h[0], "");
  EXPECT_EQ(console::sigla[0], '\0');
  EXPECT_EQ(engine::argcc, 0);
  EXPECT_FALSE(platform::interrupt_requested());
  platform::request_interrupt();
  platform::take_interrupt();
  EXPECT_EQ(handled, 0) << "the last run's Ctrl-C handler is still in place";
  platform::forget_interrupt();
}

}  // namespace
