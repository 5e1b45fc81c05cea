// A fresh scratch directory per test, and the file helpers that the tests
// of the qorva command share.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Runs qorva with args (shell words) in dir, with answers (none by default)
// on its standard input; its exit status (-1 when it did not exit), and in
// output what it printed.
inline int qorva_in(const std::filesystem::path& dir, const std::string& args, std::string& output,
                    const std::string& answers = "") {
  std::ofstream(dir / "stdin.txt", std::ios::binary) << answers;
  const std::string command = "cd " + dir.string() + " && " QORVA_BIN " " + args + " <stdin.txt >stdout.txt 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(dir / "stdout.txt", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  output = bytes.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qorva_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }

  std::filesystem::path dir_;
};
