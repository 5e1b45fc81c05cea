#include "platform/dosnames.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "platform/cp437.h"

namespace platform::dosnames {
namespace {

constexpr std::size_t kBaseMax = 8;
constexpr std::size_t kExtMax = 3;
constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";

bool valid_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kSpecial.find(c) != std::string_view::npos;
}

std::string sanitized(std::string_view part, std::size_t max) {
  std::string out;
  for (const char c : part) {
    if (out.size() == max) break;
    if (c == ' ' || c == '.') continue;
    out += valid_char(c) ? cp437::upper(c) : '_';
  }
  return out;
}

// The parts of a name that its aliases are made of: the first letters of
// its base and its extension, as an alias spells them.
struct Stem {
  std::string base;  // at most the letters the shortest tail ("~1") leaves room for
  std::string ext;

  explicit Stem(std::string_view cp_name) {
    const std::string_view trimmed = cp_name.substr(std::min(cp_name.find_first_not_of('.'), cp_name.size()));
    const auto dot = trimmed.rfind('.');
    base = sanitized(dot == std::string_view::npos ? trimmed : trimmed.substr(0, dot), kBaseMax - 2);
    if (dot != std::string_view::npos) ext = sanitized(trimmed.substr(dot + 1), kExtMax);
  }
  bool operator<(const Stem& o) const { return std::tie(base, ext) < std::tie(o.base, o.ext); }

  // LONGNA~1.TXT: the first letters of the base, "~", n, the extension.
  std::string alias(int n) const {
    std::string tail = "~";
    tail += std::to_string(n);
    std::string alias = base.substr(0, tail.size() < kBaseMax ? kBaseMax - tail.size() : 0);
    if (alias.empty()) alias.push_back('_');
    alias += tail;
    if (!ext.empty()) alias.append(".").append(ext);
    return alias;
  }
};

// Numbers the aliases of one listing: each name gets the lowest number whose
// alias is not taken. The taken set only grows while a directory is listed,
// so the search for a stem goes on from the number its last alias got, and
// a directory of many long names with the same first letters costs linear
// time rather than quadratic.
class AliasNumbers {
 public:
  explicit AliasNumbers(std::set<std::string>& taken) : taken_(taken) {}

  std::string next(std::string_view cp_name) {
    const Stem stem(cp_name);
    int& n = tried_[stem];
    std::string alias;
    do alias = stem.alias(++n);
    while (taken_.count(alias));
    taken_.insert(alias);
    return alias;
  }

 private:
  std::set<std::string>& taken_;
  std::map<Stem, int> tried_;  // the last number tried for a stem
};

// The aliases given in one host directory during this run. A host name keeps
// its alias and no other name ever gets it, even after the name is gone, so
// that a DOS name the operator chose still opens that file after the
// directory has changed.
struct Given {
  std::map<std::string, std::string> alias_of;  // host name -> alias
  std::set<std::string> aliases;
};

std::map<std::string, Given> given_in;  // by host directory

std::vector<std::string> host_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path != "/") path += '/';
  path += name;
  return path;
}

std::string parent_of(const std::string& dir) {
  const auto slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    const auto end = path.find_first_of("\\/", pos);
    const auto stop = end == std::string_view::npos ? path.size() : end;
    if (stop > pos) out.push_back(path.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return out;
}

std::string host_cwd() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return "/";
  buf.resize(buf.find('\0'));
  return buf;
}

// The host name in dir that the DOS name stands for, or nullopt. A DOS name
// of the listing wins over a host name that differs from it only in case.
std::optional<std::string> find(const std::string& dir, std::string_view dos_name) {
  const std::string spelled = cp437::to_utf8(dos_name);
  if (::access(join(dir, spelled).c_str(), F_OK) == 0) return spelled;
  const std::vector<Entry> entries = list(dir);
  for (const Entry& e : entries)
    if (cp437::equal_nocase(e.dos, dos_name)) return e.host;
  for (const Entry& e : entries)
    if (cp437::equal_nocase(e.host, spelled)) return e.host;
  return std::nullopt;
}

bool valid_83(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseMax || ext.size() > kExtMax) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), valid_char) && std::all_of(ext.begin(), ext.end(), valid_char);
}

}  // namespace

std::vector<Entry> list(const std::string& host_dir) {
  const std::vector<std::string> names = host_names(host_dir);
  Given& given = given_in[host_dir];
  std::vector<Entry> entries(names.size());
  std::set<std::string> taken = given.aliases;
  // Names that are 8.3 already keep theirs; the first of a case clash wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries[i].host = names[i];
    if (given.alias_of.count(names[i])) continue;
    const auto cp = cp437::from_utf8(names[i]);
    if (cp && valid_83(*cp) && taken.insert(cp437::upper(*cp)).second) entries[i].dos = cp437::upper(*cp);
  }
  AliasNumbers numbers(taken);
  for (Entry& e : entries) {
    if (!e.dos.empty()) continue;
    auto [it, fresh] = given.alias_of.try_emplace(e.host);
    if (fresh) {
      const auto cp = cp437::from_utf8(e.host);
      it->second = numbers.next(cp ? *cp : e.host);
      given.aliases.insert(it->second);
    }
    e.dos = it->second;
  }
  return entries;
}

void forget_aliases() { given_in.clear(); }

std::optional<std::string> to_host(std::string_view dos_path) {
  if (dos_path.empty()) return std::nullopt;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    if (cp437::upper(dos_path[0]) != 'C') return std::nullopt;
    dos_path.remove_prefix(2);
    if (dos_path.empty()) return host_cwd();  // "C:" alone is the drive's current directory
  }
  const bool absolute = dos_path.front() == '\\' || dos_path.front() == '/';
  std::string dir = absolute ? "/" : host_cwd();
  for (const std::string_view part : components(dos_path)) {
    if (part == ".") continue;
    if (part == "..") {
      dir = parent_of(dir);
      continue;
    }
    dir = join(dir, find(dir, part).value_or(cp437::to_utf8(part)));
  }
  return dir;
}

std::string current_dos_dir() {
  std::string dos = "C:";
  std::string dir = "/";
  const std::string cwd = host_cwd();
  for (const std::string_view part : components(cwd)) {
    std::string name = cp437::upper(cp437::from_utf8(part).value_or(std::string(part)));
    for (const Entry& e : list(dir))
      if (e.host == part) name = e.dos;
    dos += "\\" + name;
    dir = join(dir, part);
  }
  return dos == "C:" ? "C:\\" : dos;
}

}  // namespace platform::dosnames
