#include "platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dosnames.h"
#include "tests/platform/temp_dir.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// Keeps the order in which the search yields the entries, so comparisons with the list also fix
// that order. rec carries the search from findfirst to each findnext, and a pattern without a
// match gives an empty list.
std::vector<std::string> names(const char* pattern, int attrib) {
  std::vector<std::string> out;
  ffblk rec;
  for (int done = findfirst(pattern, &rec, attrib); done == 0; done = findnext(&rec))
    out.emplace_back(rec.ff_name);
  return out;
}

class DosTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(DosTest, SearchAttributesChooseTheEntries) {
  TempDir::write("plain.txt", "12345");
  TempDir::write(".hidden", "");
  fs::create_directory("sub");
  using V = std::vector<std::string>;
  EXPECT_EQ(names("*.*", 0), (V{"PLAIN.TXT"}));
  // The attribute adds to the plain files instead of filtering them: PLAIN.TXT stays, while the
  // hidden file is still left out.
  EXPECT_EQ(names("*.*", attr::kDirectory), (V{".", "..", "PLAIN.TXT", "SUB"}));
  EXPECT_EQ(names("*.*", attr::kSearchAll), (V{".", "..", "HIDDEN~1", "PLAIN.TXT", "SUB"}));
  EXPECT_EQ(names("*.TXT", attr::kSearchAll), (V{"PLAIN.TXT"}));
  EXPECT_EQ(names("P?AIN.*", 0), (V{"PLAIN.TXT"}));
  EXPECT_EQ(names("nothing.txt", attr::kSearchAll), V{});
  EXPECT_EQ(names("c:plain.*", 0), (V{"PLAIN.TXT"})) << "a bare drive is its current directory";

  ffblk rec;
  ASSERT_EQ(findfirst("plain.TXT", &rec, 0), 0);
  EXPECT_EQ(rec.ff_fsize, 5);
  EXPECT_EQ(rec.ff_attrib, attr::kArchive);
  ASSERT_EQ(findfirst(".HIDDEN", &rec, attr::kHidden), 0) << "a long host name given whole is found";
  EXPECT_EQ(rec.ff_attrib, attr::kArchive | attr::kHidden);
  ASSERT_EQ(findfirst("SUB", &rec, attr::kDirectory), 0);
  EXPECT_EQ(rec.ff_attrib, attr::kDirectory);
}

TEST_F(DosTest, TheRootListsNoDotEntries) {
  const auto root = names("C:\\*.*", attr::kSearchAll);
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root.front(), ".");
  EXPECT_EQ(std::set<std::string>(root.begin(), root.end()).count(".."), 0u);
}

TEST_F(DosTest, LongNamesGetStableAliasesThatOpenTheirFiles) {
  TempDir::write("longname one.txt", "first");
  TempDir::write("longname two.txt", "second");
  TempDir::write("Mixed.Txt", "m");
  TempDir::write("a.b.c", "dots");
  TempDir::write("\xC3\x87" "A.txt", "c");  // U+00C7, code page 437 0x80: a DOS letter too
  using V = std::vector<std::string>;
  EXPECT_EQ(names("*.*", 0), (V{"MIXED.TXT", "AB~1.C", "LONGNA~1.TXT", "LONGNA~2.TXT", "\x80" "A.TXT"}));
  EXPECT_EQ(names("*.*", 0), names("*.*", 0));

  std::FILE* f = platform::fopen("longna~2.txt", "rb");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 6u);
  std::fclose(f);
  EXPECT_STREQ(text, "second");
  EXPECT_EQ(dosnames::to_host("MIXED.TXT"), (dir.path() / "Mixed.Txt").string());
}

TEST_F(DosTest, AnAliasStaysWithItsFileWhileTheDirectoryChanges) {
  TempDir::write("longname one.txt", "one");
  TempDir::write("longname two.txt", "two");
  using V = std::vector<std::string>;
  ASSERT_EQ(names("*.*", 0), (V{"LONGNA~1.TXT", "LONGNA~2.TXT"}));
  const auto opens = [](const char* dos) -> std::string {
    std::FILE* f = platform::fopen(dos, "rb");
    if (!f) return "(none)";
    char text[8];
    const std::size_t n = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    return {text, n};
  };

  // Each sorts before the names listed so far; listed afresh, it would take ~1.
  TempDir::write("longname a.txt", "a");
  EXPECT_EQ(names("*.*", 0), (V{"LONGNA~3.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(opens("LONGNA~1.TXT"), "one");
  EXPECT_EQ(opens("LONGNA~3.TXT"), "a");

  fs::remove("longname one.txt");
  TempDir::write("longname b.txt", "b");
  EXPECT_EQ(names("*.*", 0), (V{"LONGNA~3.TXT", "LONGNA~4.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(opens("LONGNA~1.TXT"), "(none)") << "a vanished name's alias opens no other file";

  TempDir::write("longname one.txt", "back");
  TempDir::write("Longna~1.txt", "like");
  EXPECT_EQ(names("*.*", 0),
            (V{"LONGNA~5.TXT", "LONGNA~3.TXT", "LONGNA~4.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(opens("longna~1.txt"), "back") << "a host name spelled like a given alias does not take it";
  EXPECT_EQ(opens("LONGNA~5.TXT"), "like");
}

TEST_F(DosTest, ExactNamesWinAndNewNamesKeepTheirSpelling) {
  TempDir::write("qvx.dat", "lower");
  TempDir::write("QVX.DAT", "upper");
  EXPECT_EQ(dosnames::to_host("qvx.dat"), (dir.path() / "qvx.dat").string());
  EXPECT_EQ(dosnames::to_host("QVX.DAT"), (dir.path() / "QVX.DAT").string());
  EXPECT_EQ(dosnames::to_host("Qvx.Dat"), (dir.path() / "QVX.DAT").string());
  EXPECT_EQ(dosnames::to_host("C:\\"), "/");
  EXPECT_EQ(dosnames::to_host("D:\\X"), std::nullopt);

  // 0x92 is the letter U+00C6 in code page 437. Eight such bytes fill a DOS name, though the host
  // name needs sixteen in UTF-8, and the listing gives it back without an alias.
  const std::string work = "\x92\x92\x92\x92\x92\x92\x92\x92.DIR";
  ASSERT_EQ(platform::mkdir(work.c_str()), 0);
  EXPECT_TRUE(fs::is_directory("\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6\u00C6.DIR"));
  EXPECT_EQ(names("*.DIR", attr::kDirectory), std::vector<std::string>{work});
  ASSERT_EQ(platform::mkdir("sub"), 0);
  TempDir::write("sub/Inner.txt", "x");
  EXPECT_EQ(dosnames::to_host("SUB\\INNER.TXT"), (dir.path() / "sub" / "Inner.txt").string());
}

TEST_F(DosTest, FileAndDirectoryOperations) {
  TempDir::write("a.txt", "a");
  TempDir::write("b.txt", "b");
  EXPECT_EQ(platform::rename("A.TXT", "B.TXT"), -1) << "DOS rename does not replace";
  EXPECT_EQ(TempDir::read("b.txt"), "b");
  EXPECT_EQ(platform::rename("A.TXT", "C.TXT"), 0);
  EXPECT_TRUE(fs::exists("C.TXT"));

  EXPECT_EQ(platform::chmod("C.TXT", kReadable), 0);
  // The 0 asks for the attributes without setting any; the lost write permission shows as the
  // read-only bit.
  EXPECT_EQ(_chmod("c.txt", 0), attr::kArchive | attr::kReadOnly);
  EXPECT_EQ(platform::chmod("C.TXT", kReadable | kWritable), 0);
  EXPECT_EQ(_chmod("c.txt", 0), attr::kArchive);
  EXPECT_EQ(_chmod("none.txt", 0), -1);

  EXPECT_EQ(platform::unlink("C.TXT"), 0);
  EXPECT_EQ(platform::unlink("C.TXT"), -1);
  ASSERT_EQ(platform::mkdir("DIR1"), 0);
  EXPECT_EQ(platform::mkdir("DIR1"), -1);
  EXPECT_EQ(platform::unlink("DIR1"), -1);
  EXPECT_EQ(platform::rmdir("dir1"), 0);
  EXPECT_FALSE(fs::exists("DIR1"));
}

TEST_F(DosTest, DateAndTimeArePackedInLocalTime) {
  TempDir::write("dated.txt", "");
  std::tm tm{};
  tm.tm_year = 2005 - 1900, tm.tm_mon = 2, tm.tm_mday = 7, tm.tm_hour = 14, tm.tm_min = 30, tm.tm_sec = 12;
  // Lets mktime work out whether summer time applies on that date.
  tm.tm_isdst = -1;
  const utimbuf times{std::mktime(&tm), std::mktime(&tm)};
  ASSERT_EQ(::utime("dated.txt", &times), 0);
  ffblk rec;
  ASSERT_EQ(findfirst("DATED.TXT", &rec, 0), 0);
  // Years count from 1980 and months from 1, so 2005 gives 25 and tm_mon 2 gives 3.
  EXPECT_EQ(rec.ff_fdate, (25 << 9) | (3 << 5) | 7);
  // Seconds are stored in units of two: 12 becomes 6.
  EXPECT_EQ(rec.ff_ftime, (14 << 11) | (30 << 5) | 6);
}

TEST_F(DosTest, DrivesFreeSpaceAndProbe) {
  EXPECT_EQ(getdisk(), kDriveC);
  setdisk(0);
  EXPECT_EQ(getdisk(), kDriveC) << "only C: exists";
  dfree d;
  // getdfree numbers A: as 1 where getdisk numbers it 0, hence the added one.
  getdfree(kDriveC + 1, &d);
  ASSERT_NE(d.df_sclus, kDfreeFailed);
  // Widened before multiplying, since the free space in bytes can exceed 32 bits.
  EXPECT_GT(static_cast<unsigned long long>(d.df_avail) * d.df_bsec * d.df_sclus, 0u);
  getdfree(1, &d);
  EXPECT_EQ(d.df_sclus, kDfreeFailed);
  EXPECT_EQ(biosdisk_probe(0x80), 0);
  EXPECT_EQ(biosdisk_probe(0), 0x80);
  EXPECT_EQ(biosdisk_probe(0x81), 0x80);
}

TEST_F(DosTest, PathsSplitAndResolve) {
  const PathParts p = fnsplit("C:\\GAMES\\PROGRAM.ZIP");
  EXPECT_EQ(p.drive, "C:");
  EXPECT_EQ(p.dir, "\\GAMES\\");
  EXPECT_EQ(p.name, "PROGRAM");
  EXPECT_EQ(p.ext, ".ZIP");
  EXPECT_EQ(p.flags,
            split_flag::kDrive | split_flag::kDirectory | split_flag::kFilename | split_flag::kExtension);
  EXPECT_EQ(fnsplit("*.*").flags & split_flag::kWildcards, split_flag::kWildcards);

  EXPECT_EQ(_fullpath("C:\\GAMES\\..", 80), "C:\\");
  EXPECT_EQ(_fullpath("\\A\\.\\B\\", 80), "C:\\A\\B");
  EXPECT_EQ(_fullpath("\\", 80), "C:\\");
  EXPECT_EQ(_fullpath("E:\\", 80), std::nullopt);
  EXPECT_EQ(_fullpath("\\" + std::string(80, 'X'), 80), std::nullopt);

  fs::create_directory("deeper");
  const std::string cwd = dosnames::current_dos_dir();
  EXPECT_EQ(cwd.substr(0, 3), "C:\\");
  EXPECT_EQ(_fullpath("DEEPER", 200), cwd + "\\DEEPER");
  EXPECT_EQ(dosnames::to_host(cwd), dir.path().string())
      << "the DOS form of the current directory leads back";
  EXPECT_EQ(_fullpath(".", 200), cwd);
  EXPECT_EQ(dosnames::to_host("DEEPER\\.."), dir.path().string());
  EXPECT_EQ(dosnames::to_host("C:\\TMP\\..\\.."), "/") << "the root is its own parent";

  fs::create_directory("a long name");
  fs::current_path("a long name");
  EXPECT_EQ(dosnames::current_dos_dir(), cwd + "\\ALONGN~1");
  fs::current_path(dir.path());
}

}  // namespace
