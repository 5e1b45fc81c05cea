/*
 * Serves DOS-style calls by turning a path into its host path and handing that to POSIX or the C
 * library. findfirst runs the whole search at once and stores the entries in the record; findnext
 * only steps through that list, so files that come or go meanwhile do not change it. fnsplit works
 * on the text alone, while _fullpath also needs the current directory for relative paths.
 */
#include "platform/dos.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "common/dos_time.h"
#include "platform/cp437.h"
#include "platform/dosnames.h"

namespace platform {

struct DirEntry {
  std::string name;
  unsigned char attrib;
  unsigned short time, date;
  long size;
};

namespace {

// An 8.3 name or pattern as its 11 FCB places, "*" filling with "?".
std::string fcb_form(std::string_view name) {
  // The two dot entries are kept whole, since splitting "." at its dot would leave eleven blanks.
  const auto dot = name == "." || name == ".." ? std::string_view::npos : name.rfind('.');
  const std::string_view parts[2] = {name.substr(0, dot),
                                     dot == std::string_view::npos ? "" : name.substr(dot + 1)};
  const std::size_t widths[2] = {8, 3};
  std::string out;
  for (int i = 0; i < 2; ++i) {
    std::string field;
    for (const char c : parts[i]) {
      if (field.size() == widths[i]) break;
      if (c == '*') {
        field.resize(widths[i], '?');
        break;
      }
      field += cp437::upper(c);
    }
    // The padding gives every form eleven places, which matches relies on when it indexes both
    // strings with one counter.
    field.resize(widths[i], ' ');
    out += field;
  }
  return out;
}

// "*.*" also matches a name without an extension, because "?" accepts the padding blanks. "*"
// alone leaves the extension blank and so matches only names that have none.
bool matches(std::string_view name, std::string_view pattern) {
  const std::string n = fcb_form(name), p = fcb_form(pattern);
  for (std::size_t i = 0; i < n.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

bool has_wildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The entry for a host file or directory; nullopt for anything else.
std::optional<DirEntry> describe(const std::string& host, std::string_view dos_name, bool hidden) {
  struct stat st {};
  // stat follows symbolic links, so a link is described as its target and a dangling one is left
  // out.
  if (::stat(host.c_str(), &st) != 0) return std::nullopt;
  const bool dir = S_ISDIR(st.st_mode);
  if (!dir && !S_ISREG(st.st_mode)) return std::nullopt;
  DirEntry e{std::string(dos_name), 0, 0, 0, dir ? 0 : static_cast<long>(st.st_size)};
  e.attrib = dir ? attr::kDirectory : attr::kArchive;
  // The write bits count even for root, whom access() lets write anything.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(host.c_str(), W_OK) != 0)
    e.attrib |= attr::kReadOnly;
  if (hidden) e.attrib |= attr::kHidden;
  const std::uint32_t packed = common::dos_time_from_unix(st.st_mtime);
  e.date = common::dos_date(packed);
  e.time = common::dos_time(packed);
  return e;
}

bool wanted(const DirEntry& e, int attrib) {
  // Only the bits the caller did not ask for can refuse an entry. A hidden directory (0x12)
  // searched with attrib 0x10 leaves 0x02 and is dropped; read-only and archive never count.
  return (e.attrib & (attr::kHidden | attr::kSystem | attr::kDirectory) & ~attrib) == 0;
}

std::vector<DirEntry> search(std::string_view pattern, int attrib) {
  std::vector<DirEntry> found;
  const auto sep = pattern.find_last_of("\\/:");
  // The separator stays with the directory, so "C:\*.*" searches the root and "C:*.*" the current
  // directory.
  const std::string_view dir_part = sep == std::string_view::npos ? "" : pattern.substr(0, sep + 1);
  const std::string_view name_pattern = sep == std::string_view::npos ? pattern : pattern.substr(sep + 1);
  if (name_pattern.empty()) return found;
  const auto host_dir = dosnames::to_host(dir_part.empty() ? std::string_view(".") : dir_part);
  if (!host_dir) return found;
  const auto keep = [&](std::optional<DirEntry> e) {
    if (e && wanted(*e, attrib)) found.push_back(std::move(*e));
  };
  if (*host_dir != "/") {
    for (const char* dots : {".", ".."})
      if (matches(dots, name_pattern)) keep(describe(*host_dir + "/" + dots, dots, false));
  }
  // A pattern without wildcards may also equal the host spelling, so a long name is found by
  // itself as well as by its alias.
  const bool exact = !has_wildcards(name_pattern);
  const std::string spelled = cp437::to_utf8(name_pattern);
  for (const dosnames::Entry& e : dosnames::list(*host_dir)) {
    if (!matches(e.dos, name_pattern) && !(exact && cp437::equal_nocase(e.host, spelled))) continue;
    keep(describe((*host_dir == "/" ? "/" : *host_dir + "/") + e.host, e.dos, e.host.front() == '.'));
  }
  return found;
}

// Needs next_ to be below the size of the list, which findnext checks before the call.
void fill(ffblk* record) {
  const DirEntry& e = (*record->found_)[record->next_++];
  record->ff_attrib = e.attrib;
  record->ff_ftime = e.time;
  record->ff_fdate = e.date;
  record->ff_fsize = e.size;
  // copy adds no terminator; the zeros and the limit of 12 characters supply it.
  std::memset(record->ff_name, 0, sizeof record->ff_name);
  e.name.copy(record->ff_name, sizeof record->ff_name - 1);
}

template <typename Call>
int on_host(const char* path, Call call) {
  const auto host = dosnames::to_host(path);
  return host && call(host->c_str()) == 0 ? 0 : -1;
}

}  // namespace

int findfirst(const char* pattern, ffblk* record, int attrib) {
  // The list is shared and constant but next_ belongs to each record, so a copied record goes on
  // by itself from the same place.
  record->found_ = std::make_shared<const std::vector<DirEntry>>(search(pattern, attrib));
  record->next_ = 0;
  return findnext(record);
}

int findnext(ffblk* record) {
  // A record that never went through findfirst has no list and ends here too. The ff_ fields keep
  // their last values.
  if (!record->found_ || record->next_ >= record->found_->size()) return -1;
  fill(record);
  return 0;
}

int getdisk() { return kDriveC; }

int setdisk(int) { return kDriveC + 1; }

void getdfree(int drive, dfree* result) {
  *result = dfree{};
  // Failure is entered first, so the early return below leaves a valid answer.
  result->df_sclus = kDfreeFailed;
  struct statvfs vfs {};
  // Drives count from 1 for A: here, unlike getdisk, hence the added one.
  if ((drive != 0 && drive != kDriveC + 1) || ::statvfs(".", &vfs) != 0) return;
  constexpr unsigned kSector = 512;
  // f_bavail leaves out the blocks reserved for root. The cast makes the product 64 bits wide.
  const unsigned long long free_bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
  const unsigned long long total_bytes = static_cast<unsigned long long>(vfs.f_blocks) * vfs.f_frsize;
  // Clusters large enough that the counts fit their fields.
  unsigned sectors = 8;
  while (total_bytes / (kSector * static_cast<unsigned long long>(sectors)) > 0xFFFFFFFFull) sectors *= 2;
  // A 20 TiB file system arrives here with 16 sectors: clusters of 4096 bytes would number
  // 5,368,709,120, too many for 32 bits.
  result->df_bsec = kSector;
  result->df_sclus = sectors;
  result->df_avail = static_cast<unsigned>(free_bytes / (kSector * sectors));
  result->df_total = static_cast<unsigned>(total_bytes / (kSector * sectors));
}

int biosdisk_probe(int bios_drive) { return bios_drive == 0x80 ? 0 : 0x80; }

int mkdir(const char* path) {
  // The process umask still takes bits away from 0777.
  return on_host(path, [](const char* h) { return ::mkdir(h, 0777); });
}

int rmdir(const char* path) { return on_host(path, ::rmdir); }

int unlink(const char* path) {
  const auto host = dosnames::to_host(path);
  struct stat st {};
  // lstat looks at a link itself, so a symbolic link to a directory can be removed while a real
  // directory is refused.
  if (!host || ::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return ::unlink(host->c_str()) == 0 ? 0 : -1;
}

int rename(const char* from, const char* to) {
  const auto host_from = dosnames::to_host(from);
  const auto host_to = dosnames::to_host(to);
  // The target is checked first because the host's rename would silently replace an existing file.
  if (!host_from || !host_to || ::access(host_to->c_str(), F_OK) == 0) return -1;
  return std::rename(host_from->c_str(), host_to->c_str()) == 0 ? 0 : -1;
}

int chmod(const char* path, int amode) {
  return on_host(path, [amode](const char* h) {
    struct stat st {};
    if (::stat(h, &st) != 0) return -1;
    // Read-only clears all three write bits but writable gives back only the owner's, so 0664
    // becomes 0444 and then 0644. The mask below drops the file type bits that stat includes.
    const mode_t mode =
        (amode & kWritable) ? (st.st_mode | S_IWUSR) : (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    return ::chmod(h, mode & 07777);
  });
}

int _chmod(const char* path, int func, int attrib) {
  const auto host = dosnames::to_host(path);
  if (!host) return -1;
  // Only the read-only bit of attrib has an effect. Both functions end by reading the attributes
  // back from the host.
  if (func == 1 && chmod(path, (attrib & attr::kReadOnly) ? kReadable : kReadable | kWritable) != 0)
    return -1;
  const std::string_view p = *host;
  // For the root nothing follows the last slash, so the name is tested for being empty before its
  // first character is read.
  const std::string_view base = p.substr(p.rfind('/') + 1);
  const auto e = describe(*host, "", !base.empty() && base.front() == '.');
  return e ? e->attrib : -1;
}

std::FILE* fopen(const char* path, const char* mode) {
  const auto host = dosnames::to_host(path);
  return host ? std::fopen(host->c_str(), mode) : nullptr;
}

// Cuts the drive and then the directory off the front, so the four parts joined give the path
// again. "C:\GAMES\A.ZIP" sets flags 0x1E.
PathParts fnsplit(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    parts.flags |= split_flag::kDrive;
    path.remove_prefix(2);
  }
  const auto sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) {
    parts.dir = std::string(path.substr(0, sep + 1));
    parts.flags |= split_flag::kDirectory;
    path.remove_prefix(sep + 1);
  }
  // The directory is gone by now, so a dot in its name cannot be taken for the start of an
  // extension.
  const auto dot = path == "." || path == ".." ? std::string_view::npos : path.rfind('.');
  parts.name = std::string(path.substr(0, dot));
  if (dot != std::string_view::npos) {
    parts.ext = std::string(path.substr(dot));
    parts.flags |= split_flag::kExtension;
  }
  if (!parts.name.empty()) parts.flags |= split_flag::kFilename;
  if (has_wildcards(parts.name) || has_wildcards(parts.ext)) parts.flags |= split_flag::kWildcards;
  return parts;
}

// Resolves the path as text without looking it up, so it need not exist and its parts keep their
// spelling.
std::optional<std::string> _fullpath(std::string_view path, std::size_t maxlen) {
  if (path.size() >= 2 && path[1] == ':') {
    if (cp437::upper(path[0]) != 'C') return std::nullopt;
    path.remove_prefix(2);
  }
  std::vector<std::string> parts;
  if (path.empty() || (path.front() != '\\' && path.front() != '/')) {
    const std::string cwd = dosnames::current_dos_dir();
    std::string_view rest = std::string_view(cwd).substr(2);
    while (!rest.empty()) {
      const auto sep = rest.find('\\');
      // The leading backslash gives an empty first part, which is passed over.
      if (sep != 0) parts.emplace_back(rest.substr(0, sep));
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
  }
  while (!path.empty()) {
    const auto sep = path.find_first_of("\\/");
    const std::string_view part = path.substr(0, sep);
    if (part == "..") {
      // At the root ".." has no effect: "\..\A" gives "C:\A".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    if (sep == std::string_view::npos) break;
    path.remove_prefix(sep + 1);
  }
  std::string full = "C:";
  for (const std::string& part : parts) full += "\\" + part;
  // Only the root ends in a backslash.
  if (parts.empty()) full += "\\";
  if (full.size() + 1 > maxlen) return std::nullopt;
  return full;
}

std::optional<std::string> host_path(std::string_view dos_path) { return dosnames::to_host(dos_path); }

}  // namespace platform
