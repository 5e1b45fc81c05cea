// DOS file, directory, drive and disk services over the host file system.
// Names and patterns are DOS paths in code page 437 (platform/dosnames.h).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace attr {
constexpr int kReadOnly = 0x01;
constexpr int kHidden = 0x02;
constexpr int kSystem = 0x04;
constexpr int kLabel = 0x08;
constexpr int kDirectory = 0x10;
constexpr int kArchive = 0x20;
constexpr int kSearchAll = kHidden | kSystem | kDirectory;  // 0x16
}  // namespace attr

struct DirEntry;

// A directory search record. Copies share the search.
struct ffblk {
  unsigned char ff_attrib = 0;
  unsigned short ff_ftime = 0;  // hours << 11 | minutes << 5 | seconds / 2
  unsigned short ff_fdate = 0;  // (year - 1980) << 9 | month << 5 | day
  long ff_fsize = 0;
  char ff_name[13] = {};  // 8.3, upper case

  std::shared_ptr<const std::vector<DirEntry>> found_;
  std::size_t next_ = 0;
};

// 0 while an entry is found, else -1. Hidden, system and directory entries
// come only when their bit is in attrib (0x16 for all of them). A
// subdirectory lists "." and ".." first; the root has neither.
int findfirst(const char* pattern, ffblk* record, int attrib);
int findnext(ffblk* record);

// Drives: 0 = A:. Only C: exists.
constexpr int kDriveC = 2;
int getdisk();
int setdisk(int drive);  // returns the number of drives; other drives are refused

struct dfree {
  unsigned df_avail = 0;  // free clusters
  unsigned df_total = 0;
  unsigned df_bsec = 0;   // bytes per sector
  unsigned df_sclus = 0;  // sectors per cluster; 0xFFFF on failure
};
constexpr unsigned kDfreeFailed = 0xFFFF;
// drive: 0 = current, 1 = A:. Free space of the current directory's file system.
void getdfree(int drive, dfree* result);

// BIOS verify of head 0, track 0: 0 when the drive answers, 0x80 when not.
// Drive numbers: 0, 1 floppies, 0x80 first hard disk.
int biosdisk_probe(int bios_drive);

int mkdir(const char* path);
int rmdir(const char* path);
int unlink(const char* path);
int rename(const char* from, const char* to);  // -1 when to exists, as on DOS

constexpr int kReadable = 0x100;         // S_IREAD
constexpr int kWritable = 0x080;         // S_IWRITE
int chmod(const char* path, int amode);  // kWritable clears read-only, else set
int _chmod(const char* path, int func,
           int attrib = 0);  // 0: get attributes, 1: set read-only bit; -1 on failure

std::FILE* fopen(const char* path, const char* mode);

// fnsplit: the parts of a path, and which are present.
namespace split_flag {
constexpr int kWildcards = 0x01, kExtension = 0x02, kFilename = 0x04, kDirectory = 0x08, kDrive = 0x10;
}
struct PathParts {
  std::string drive;  // "C:"
  std::string dir;    // "\GAMES\"
  std::string name;   // "PROGRAM"
  std::string ext;    // ".ZIP"
  int flags = 0;
};
PathParts fnsplit(std::string_view path);

// The full DOS path (drive, root, "." and ".." resolved); nullopt when it
// would need more than maxlen - 1 characters or names another drive.
std::optional<std::string> _fullpath(std::string_view path, std::size_t maxlen);

// The host path a DOS path stands for (for handing names to the engine).
std::optional<std::string> host_path(std::string_view dos_path);

}  // namespace platform
