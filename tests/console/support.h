// Runs the console program headless in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/menu_state.h"
#include "console/zoq.h"
#include "engine/engine.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "tests/platform/scoped_env.h"
#include "tests/platform/temp_dir.h"

class ConsoleTest : public ::testing::Test {
 protected:
  static constexpr long kStart = 1'000'000'000;

  void SetUp() override { fresh_program(); }
  // Every scripted key and probe was used: a probe that never ran checked nothing.
  void TearDown() override { EXPECT_TRUE(platform::headless::script_done()); }

  // Every subsystem as at program start, on a fresh headless backend.
  static void fresh_program(long clock = kStart) {
    console::reset_program();
    platform::headless::start(clock);
  }

  // Runs "zoq arg" (with --import's file, when given) until it ends; its
  // exit code.
  static int run_zoq(std::string arg = "NV", const std::string& import_option = {}) {
    char program[] = "zoq";
    char* argv[] = {program, arg.data(), nullptr};
    try {
      console::main(2, argv, import_option);
    } catch (const platform::headless::ProgramExit& e) {
      return e.code;
    }
  }

  // Menu row 1-10 as drawn inside the menu box (interior columns 1-75).
  static std::string menu_line(int row) { return trimmed(platform::row_text(7 + row).substr(3, 75)); }
  static std::string status_line() { return trimmed(platform::row_text(25)); }
  static std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

  // Keys that walk the marker from row 1 to row and press Enter there.
  static void enter_row(int row) {
    for (int i = 1; i < row; ++i) platform::headless::keys({platform::key::kDown});
    platform::headless::keys({platform::key::kEnter});
  }

  TempDir dir;
  // No Linux mailbox of this machine's takes part.
  ScopedEnv no_fbb_config{"FBBCONF", "/nonexistent/fbb.conf"};
};
