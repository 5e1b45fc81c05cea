// The aliases of a directory listing held against the plain rule they
// follow: in sorted order, each name that is not 8.3 gets the lowest number
// whose alias is neither an 8.3 name of the listing nor an alias given
// before, tried one by one from 1. Names are made to collide: shared first
// letters, numbers past 9 and 99 (where the alias keeps fewer letters and
// stems meet), 8.3 names spelled like aliases, and a second listing after
// the directory changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dosnames.h"
#include "tests/platform/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::cp437::upper;

bool valid_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || std::isalnum(u) ||
         std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

std::string sanitized(std::string_view part, std::size_t max) {
  std::string out;
  for (const char c : part) {
    if (out.size() == max) break;
    if (c == ' ' || c == '.') continue;
    out += valid_char(c) ? upper(c) : '_';
  }
  return out;
}

bool valid_83(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot), ext = dot == name.npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != name.npos && ext.empty())) return false;
  return std::all_of(base.begin(), base.end(), valid_char) && std::all_of(ext.begin(), ext.end(), valid_char);
}

std::string plain_alias(std::string_view name, const std::set<std::string>& taken) {
  const std::string_view trimmed = name.substr(std::min(name.find_first_not_of('.'), name.size()));
  const auto dot = trimmed.rfind('.');
  const std::string_view base = dot == trimmed.npos ? trimmed : trimmed.substr(0, dot);
  const std::string ext = dot == trimmed.npos ? "" : sanitized(trimmed.substr(dot + 1), 3);
  for (int n = 1;; ++n) {
    std::string tail = "~";
    tail += std::to_string(n);
    std::string alias = sanitized(base, 8 - tail.size());
    if (alias.empty()) alias.push_back('_');
    alias += tail;
    if (!ext.empty()) alias.append(".").append(ext);
    if (!taken.count(alias)) return alias;
  }
}

// The plain rule over listings of one directory; host names are ASCII.
struct PlainRule {
  std::map<std::string, std::string> alias_of;
  std::set<std::string> given;

  std::map<std::string, std::string> list(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> dos;
    std::set<std::string> taken = given;
    for (const std::string& n : names)
      if (!alias_of.count(n) && valid_83(n) && taken.insert(upper(n)).second) dos[n] = upper(n);
    for (const std::string& n : names) {
      if (dos.count(n)) continue;
      if (!alias_of.count(n)) {
        alias_of[n] = plain_alias(n, taken);
        given.insert(alias_of[n]);
        taken.insert(alias_of[n]);
      }
      dos[n] = alias_of[n];
    }
    return dos;
  }
};

std::vector<std::string> colliding_names(std::mt19937& rng, int count) {
  const std::vector<std::string> stems = {"longname", "longnamb",    "longnb",   "LongNa",
                                          "longn",    "lo ng.na.me", "..dotted", "a",
                                          "",         "x.y",         "l+o,n",    "longname1234"};
  const std::vector<std::string> exts = {".txt", ".text", ".TXT", ".t x", "", ".jpeg", ".c", "."};
  const std::vector<std::string> lookalikes = {"LONGNA~1.TXT", "LONGNA~4.TXT", "LONGN~12.TXT",
                                               "LONGN~10.TXT", "LONGNA~2",     "A~1",
                                               "_~3.TXT",      "LONG~105.TXT"};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (rng() % 20 == 0) {
      names.push_back(lookalikes[rng() % lookalikes.size()]);
      continue;
    }
    std::string name = stems[rng() % stems.size()];
    name.append(std::to_string(rng() % 1000)).append(exts[rng() % exts.size()]);
    names.push_back(name);
  }
  return names;
}

std::map<std::string, std::string> listed(const fs::path& dir) {
  std::map<std::string, std::string> dos;
  for (const auto& e : platform::dosnames::list(dir.string())) dos[e.host] = e.dos;
  return dos;
}

std::vector<std::string> on_disk(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(AliasDifferential, ListingsFollowThePlainRule) {
  TempDir temp;
  std::mt19937 rng(17);
  for (int directory = 0; directory < 3; ++directory) {
    SCOPED_TRACE(directory);
    fs::path dir = temp.path() / "d";
    dir += std::to_string(directory);
    fs::create_directory(dir);
    PlainRule rule;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      auto names = colliding_names(rng, 300);
      for (const std::string& n : names) TempDir::write(dir / n, "");
      if (round == 1) {  // some names go, so that their aliases may be given again only to them
        auto present = on_disk(dir);
        for (std::size_t i = 0; i < present.size(); i += 3) fs::remove(dir / present[i]);
      }
      const auto expected = rule.list(on_disk(dir));
      const auto got = listed(dir);
      ASSERT_EQ(got.size(), expected.size());
      int above_nine = 0;
      for (const auto& [host, dos] : expected) {
        EXPECT_EQ(got.at(host), dos) << host;
        if (dos.find('~') != dos.npos && dos.find('~') <= 5) ++above_nine;
      }
      EXPECT_GT(above_nine, 0) << "the names reach aliases numbered 10 and more";
    }
  }
}

}  // namespace
