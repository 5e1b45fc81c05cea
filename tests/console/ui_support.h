// What the console tests share: reading the screen model and a temporary
// directory tree for the file browser.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/screen.h"

namespace ui_test {

// n characters of the screen from (x, y), screen coordinates.
inline std::string text_at(int x, int y, int n) {
  return platform::row_text(y).substr(static_cast<std::size_t>(x - 1), static_cast<std::size_t>(n));
}

// Characters and attributes of a rectangle, for comparing before and after.
inline std::string snapshot(platform::Rect r) {
  std::string s;
  for (int y = r.top; y <= r.bottom; ++y)
    for (int x = r.left; x <= r.right; ++x) {
      s += static_cast<char>(platform::cell(x, y).ch);
      s += static_cast<char>(platform::cell(x, y).attr);
    }
  return s;
}

// A fresh directory /tmp/zbXXXXXX (a valid 8.3 name, so its DOS path is
// C:\TMP\ZBXXXXXX\), made current for the test and removed after it.
class TempTree {
 public:
  TempTree() {
    std::string pattern = "/tmp/zbXXXXXX";
    path_ = ::mkdtemp(pattern.data());
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempTree() {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The DOS name of the tree's directory, for instance ZBAB12CD.
  std::string dos_name() const {
    std::string name = path_.filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  std::string dos_path() const { return "C:\\TMP\\" + dos_name() + "\\"; }

  void write(const std::filesystem::path& name, const std::string& content) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  void mkdir(const std::filesystem::path& name) const {
    std::filesystem::create_directories(path_ / name);
  }

 private:
  std::filesystem::path path_, old_;
};

}  // namespace ui_test
