// The browser's listing rows and where its listing file may be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/listing_file.h"
#include "console/listing_rows.h"

namespace {

namespace fs = std::filesystem;
using namespace console::listing;

// Checks the text of the browser's rows first, then the file that holds them between the directory
// scan and the screen. A row is built by kind, stored with CR LF added and read back with it, and
// its last character tells what the row stands for. The listing file is made in the root or,
// failing that, in a private directory under the temporary one; rows are added, the file is
// rewound, then read until next() returns false.
TEST(ListingRows, EveryKindIs49CharactersWithItsLetterLast) {
  // 7 March 2005, 14:30:12 packed as DOS keeps it (seconds halved).
  const std::uint16_t date = (2005 - 1980) << 9 | 3 << 5 | 7;
  const std::uint16_t time = 14 << 11 | 30 << 5 | 6;
  const struct {
    std::string row, expected;
  } cases[] = {
      {this_directory_row(), ".             <\xC4\xC4\xC4\xC4\xC4\xC4> [This Directory ]        U"},
      {parent_row(), "..            <\xCD\xCD\xCD\xCD\xCD\xCD> [Lower Directory]        L"},
      {file_row("PROGRAM.ZIP", 123456789, date, time, 0x21),
       "PROGRAM.ZIP  123456789 07\\03\\05 14:30:12 R....A F"},
      {file_row("A", 0, (2000 - 1980) << 9 | 1 << 5 | 1, 0, 0x3F),
       "A                    0 01\\01\\00 00:00:00 RHSVDA F"},
      {subdirectory_row("GAMES", date, time), "GAMES         <SubDir> 07\\03\\05 14:30:12        D"},
      {drive_row(0), "A:\\           < [| ] > [1\xF8 Floppy Disk ]        H"},
      {drive_row(1), "B:\\           < [||] > [2\xF8 Floppy Disk ]        H"},
      {drive_row(2), "C:\\           <-[HD]-> [Main Hardisk   ]        H"},
      {drive_row(25), "Z:\\           <-[HD]-> [Hardisk - CdRom]        H"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.row, c.expected);
    EXPECT_EQ(type_letter(c.row + "\r\n"), c.expected.back());
  }
}

// The places stand for bits 0x01 to 0x20 from left to right, with a dot for a clear bit: 0x22 is
// 0x02 and 0x20, so the second and sixth places are filled.
TEST(ListingRows, AttributeTextPlaces) {
  EXPECT_EQ(attribute_text(0x00), "...... F");
  EXPECT_EQ(attribute_text(0x22), ".H...A F");
  EXPECT_EQ(attribute_text(0x10), "....D. F");
}

TEST(ListingRows, AWidenedRowHasNoTypeLetter) {
  // The size has nine places and this one ten digits, so the type letter moves from the 49th
  // character to the 50th.
  const std::string row = file_row("HUGE.BIN", 1'000'000'000, 0, 0, 0x20);
  EXPECT_EQ(row.size(), 50u);
  EXPECT_EQ(type_letter(row + "\r\n"), '\0');
  // Fifteen digits push the row six places right, which puts the attribute H on the 49th
  // character. Read by its place alone, the row would pass for a drive, whose letter is H.
  EXPECT_EQ(type_letter(file_row("HUGE.BIN", 100'000'000'000'000, 0, 0, 0x22)), '\0');
}

TEST(ListingRows, DirectoriesWithOtherAttributesAreListedAsFiles) {
  EXPECT_TRUE(lists_as_subdirectory(0x10));
  EXPECT_TRUE(lists_as_subdirectory(0x11)) << "one the operator cannot write is walked into";
  // A hidden directory: bit 0x02 beside 0x10 is enough to list it as a file, while the read-only
  // bit above is not.
  EXPECT_FALSE(lists_as_subdirectory(0x12));
  EXPECT_FALSE(lists_as_subdirectory(0x20));
}

class ListingPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "zoq-listing-XXXXXX";
    // mkdtemp writes the name it chose over the X's, so it needs the string's own buffer.
    base_ = ::mkdtemp(pattern.data());
    fs::create_directory(base_ / "root");
    fs::create_directory(base_ / "temp");
  }
  void TearDown() override { fs::remove_all(base_); }

  // The one directory earlier versions shared between runs.
  fs::path old_private_dir() const { return base_ / "temp" / ("zoq-" + std::to_string(geteuid())); }

  fs::path base_;
};

const std::string kName = "\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86.FIL";

TEST_F(ListingPlace, RootFirstAndNoNameLeftOnDisk) {
  console::ListingFile listing(base_ / "root", base_ / "temp");
  ASSERT_TRUE(listing.create());
  EXPECT_EQ(listing.path(), (base_ / "root" / kName).string());
  EXPECT_TRUE(fs::is_empty(base_ / "root")) << "the name goes as soon as the file is open";
  listing.add("first");
  listing.add("second");
  // Rows are written and read through the same open file, so reading has to start from the top
  // again.
  listing.rewind();
  std::string row;
  ASSERT_TRUE(listing.next(row));
  EXPECT_EQ(row, "first\r\n");
  ASSERT_TRUE(listing.next(row));
  EXPECT_EQ(row, "second\r\n");
  EXPECT_FALSE(listing.next(row));

  ASSERT_TRUE(listing.create()) << "made anew for the next directory";
  listing.rewind();
  EXPECT_FALSE(listing.next(row));
}

TEST_F(ListingPlace, TwoBrowsersAtOnceKeepTheirOwnRows) {
  console::ListingFile one(base_ / "root", base_ / "temp"), two(base_ / "root", base_ / "temp");
  ASSERT_TRUE(one.create());
  one.add("one");
  // Both listings use the same name in the same root. The first has already given its name up, so
  // this makes a second file and leaves the first one's rows alone.
  ASSERT_TRUE(two.create());
  two.add("two");
  one.rewind();
  std::string row;
  ASSERT_TRUE(one.next(row));
  EXPECT_EQ(row, "one\r\n");
  EXPECT_FALSE(one.next(row));
}

TEST_F(ListingPlace, FreshPrivateDirectoryWhenTheRootRefusesGoneAtOnce) {
  // What another user may have made under the names of earlier runs is never used.
  fs::create_directory(base_ / "elsewhere");
  fs::create_directory_symlink(base_ / "elsewhere", old_private_dir());
  const fs::path no_root = base_ / "no-such-root";
  console::ListingFile one(no_root, base_ / "temp"), two(no_root, base_ / "temp");
  ASSERT_TRUE(one.create());
  ASSERT_TRUE(two.create());
  const fs::path made = fs::path(one.path()).parent_path();
  EXPECT_EQ(made.parent_path(), base_ / "temp");
  EXPECT_EQ(made.filename().string().substr(0, 4), "zoq-");
  EXPECT_NE(made, fs::path(two.path()).parent_path()) << "each listing file has a directory of its own";
  EXPECT_NE(made, old_private_dir());
  // Only the link planted above is left under temp.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(base_ / "temp"), {}),
            std::vector<fs::path>{old_private_dir()})
      << "the private directories are gone while their files are open";
  one.add("one");
  two.add("two");
  one.rewind();
  std::string row;
  ASSERT_TRUE(one.next(row));
  EXPECT_EQ(row, "one\r\n");
  EXPECT_TRUE(fs::is_empty(base_ / "elsewhere"));

  // With neither place usable create() returns false, and the browser then cancels.
  EXPECT_FALSE(console::ListingFile(base_ / "no-such-root", base_ / "no-such-temp").create());
}

TEST_F(ListingPlace, ALinkUnderTheFileNameIsNotFollowed) {
  fs::create_directory(base_ / "elsewhere");
  // The target does not exist, so a create that followed the link would make it in "elsewhere",
  // where the check below would find it.
  fs::create_symlink(base_ / "elsewhere" / "target", base_ / "root" / kName);
  {
    console::ListingFile listing(base_ / "root", base_ / "temp");
    ASSERT_TRUE(listing.create());
    listing.add("row");
  }
  EXPECT_TRUE(fs::is_empty(base_ / "elsewhere"));
  EXPECT_TRUE(fs::is_empty(base_ / "root"));
}

}  // namespace
