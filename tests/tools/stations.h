// Two stations, each running qorva in its own folder of a scratch
// directory (sender/ and receiver/), and the files they hand each other.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

class StationsTest : public ScratchDirTest {
 protected:
  static constexpr time_t kOriginalTime = 1709288430;  // 2024-03-01 10:20:30 UTC

  void SetUp() override {
    ScratchDirTest::SetUp();
    std::filesystem::create_directory(dir_ / "sender");
    std::filesystem::create_directory(dir_ / "receiver");
  }

  // Runs qorva in the station's folder with input on its standard input;
  // its exit status, and what it printed in out_.
  int run(const std::string& station, const std::string& args, const std::string& input = "") {
    write(station + "/stdin.txt", input);
    const std::string command = "cd " + (dir_ / station).string() + " && " QORVA_BIN " " + args +
                                " <stdin.txt >stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    out_ = read(station + "/stdout.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Hands a file from one station to the other.
  void send(const std::string& from, const std::string& to, const std::string& name) {
    std::filesystem::copy(dir_ / from / name, dir_ / to / name,
                          std::filesystem::copy_options::overwrite_existing);
  }

  // An original file at the sender, with a time DOS can hold (whole seconds, even).
  std::string original(const std::string& name, std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    write("sender/" + name, bytes);
    const timespec times[2] = {{0, UTIME_OMIT}, {kOriginalTime, 0}};
    utimensat(AT_FDCWD, (dir_ / "sender" / name).c_str(), times, 0);
    return bytes;
  }

  // The file as the receiver has it: these bytes, the original's time, no metafile left.
  void expect_restored(const std::string& name, const std::string& bytes) {
    EXPECT_EQ(read("receiver/" + name), bytes) << name;
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "receiver" / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mtime, kOriginalTime) << name;
    const std::string base = name.substr(0, name.find('.'));
    EXPECT_FALSE(exists("receiver/" + base + ".qmf"));
  }

  std::vector<std::string> lines_of(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream text(read(name));
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(0, line.find('\r')));
    return lines;
  }
  void write_lines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write(name, text);
  }

  // The missing lines an error report lists, as (part, line) pairs.
  std::set<std::pair<int, int>> listed(const std::string& report) {
    std::set<std::pair<int, int>> lines;
    const std::string text = read(report);
    std::istringstream words(text.substr(text.find('\n', text.find("QORVA error"))));
    int part = -1;
    for (std::string word; words >> word && word[0] != '[';) {
      int value = std::stoi(word, nullptr, 16);
      if (part < 0) {
        part = value;
      } else if (value == 0xFFF) {
        part = -1;
      } else {
        lines.insert({part, value});
      }
    }
    return lines;
  }

  // Two characters changed: beyond what a line can be repaired from.
  static void garble(std::string& line) {
    line[10] = line[10] == '!' ? '#' : '!';
    line[40] = line[40] == '!' ? '#' : '!';
  }

  std::string out_;
};
