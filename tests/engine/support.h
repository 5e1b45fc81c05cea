// Shared fixture of the engine tests: a fresh engine, a scratch directory as
// the current directory, and the engine's text captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace engine_test {

// What one engine run gave: its result, its text and the files it left,
// for comparing two ways of doing the same run.
struct Outcome {
  int result;
  std::string text;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome&) const = default;
};

// Thrown by the test host in place of ending the program.
struct ProgramEnd {
  int code;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file in the scratch directory.
  static void write_file(const std::string& name, std::string_view bytes);
  static std::string read_file(const std::string& name);
  static bool exists(const std::string& name);
  // The text lines of a file, line ends removed.
  static std::vector<std::string> read_lines(const std::string& name);
  // Files this process has open, to catch a stream left open.
  static int open_files();

  // The engine's entries on a request that carries `writing` (as -Y and -T
  // give it on a command line): the result's code; the whole result is
  // kept in `last`.
  int encode(engine::EncodeRequest request);
  int decode(engine::DecodeRequest request);
  int correct(engine::CorrectRequest request);
  int report(engine::ReportRequest request);
  engine::Writing writing;
  engine::EncodeResult last;

  // Answers for the overwrite question: keys, then typed lines.
  std::string keys;
  std::vector<std::string> typed;
  std::string output;  // everything the engine printed

 private:
  std::filesystem::path previous_dir_;
  std::filesystem::path scratch_;
};

}  // namespace engine_test
