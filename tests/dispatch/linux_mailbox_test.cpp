/*
 * Follows a job from the FBB configuration to the import file: which configuration is read, which
 * path its import line gives, and how deliver_to and hand_over write there. A new import file must
 * appear whole or not at all, an existing one is appended to, and links are refused. Some tests
 * count directory entries to catch leftover temporary files, so a file added to their setup
 * changes the expected count.
 */
#include "dispatch/linux_mailbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "dispatch/handover.h"
#include "dispatch/output_types.h"
#include "dispatch/workfiles.h"
#include "tests/dispatch/support.h"

namespace dispatch {
namespace {

namespace fs = std::filesystem;

using LinuxMailboxTest = DispatchTest;

TEST_F(LinuxMailboxTest, TheConfigurationNamesTheImportFileAsSpelled) {
  // The key matches in either case and with blanks or tabs around it, the first import line wins,
  // and spaces inside the path stay, as in "/Mail Box/MAIL.In". Comment lines, the key "imports"
  // and an empty value give no path.
  const struct {
    const char* config;  // nullptr: no such file
    std::optional<std::string> import;
  } cases[] = {
      {"callsign = QQ0BBS\nimport = /var/ax25/fbb/mail/mail.in\nlogs = OK\n", "/var/ax25/fbb/mail/mail.in"},
      {"# import = /old/mail.in\r\nimport=/Mail Box/MAIL.In\r\n", "/Mail Box/MAIL.In"},
      {"  Import \t=  relative/mail.in \t\n", "relative/mail.in"},
      {"import = /first\nimport = /second\n", "/first"},
      {"imports = /x\nimport\n#import = /y\n", std::nullopt},
      {"import =   \n", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove("fbb.conf");
    if (c.config) TempDir::write("fbb.conf", c.config);
    EXPECT_EQ(fbb_import_file("fbb.conf"), c.import) << (c.config ? c.config : "no file");
  }
}

TEST_F(LinuxMailboxTest, TheConfigurationIsTheOneFbbReads) {
  {
    ScopedEnv fbbconf("FBBCONF", "/home/op/fbb/fbb.conf");
    EXPECT_EQ(fbb_config_file(), "/home/op/fbb/fbb.conf");
  }
  // An empty variable counts as unset. The cast gives both list elements one type, without which
  // the loop's list would not compile.
  for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
    ScopedEnv fbbconf("FBBCONF", unset);
    EXPECT_EQ(fbb_config_file(), "/etc/ax25/fbb/fbb.conf");
  }
}

// An import file that is not there appears whole, with the mode a new file
// gets and nothing beside it; one that is there grows.
TEST_F(LinuxMailboxTest, ANewImportFileAppearsWholeAnExistingOneGrows) {
  fs::create_directory("mail");
  // With the mask fixed at 022, a new file's usual 0666 becomes the 0644 checked below; the mask
  // belongs to the whole process, so it is put back afterwards.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(deliver_to("mail/mail.in", "first job|"), Appended::done);
  EXPECT_EQ(TempDir::read("mail/mail.in"), "first job|");
  EXPECT_EQ(fs::status("mail/mail.in").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(deliver_to("mail/mail.in", "second job"), Appended::done);
  EXPECT_EQ(TempDir::read("mail/mail.in"), "first job|second job");
  ::umask(mask);
  // Counted before new.in is made, so mail.in has to be the only entry.
  EXPECT_EQ(std::distance(fs::directory_iterator("mail"), {}), 1);
  const std::string absolute = fs::absolute("mail/new.in").string();
  EXPECT_EQ(deliver_to(absolute, "job"), Appended::done);
  EXPECT_EQ(TempDir::read(absolute), "job");
}

TEST_F(LinuxMailboxTest, WhatAnImportFileMustNotBe) {
  TempDir::write("theirs", "theirs");
  fs::create_symlink("theirs", "link.in");
  fs::create_hard_link("theirs", "hard.in");
  fs::create_symlink("nothing", "dangling.in");
  fs::create_directory("dir.in");
  const struct {
    const char* path;
    Appended result;
  } cases[] = {
      {"link.in", Appended::symbolic_link},
      {"dangling.in", Appended::symbolic_link},
      {"hard.in", Appended::other_links},
      {"dir.in", Appended::failed},
      {"no/such/dir/mail.in", Appended::failed},
  };
  for (const auto& c : cases) EXPECT_EQ(deliver_to(c.path, "job"), c.result) << c.path;
  EXPECT_EQ(TempDir::read("theirs"), "theirs");
  EXPECT_FALSE(fs::exists("nothing"));
  EXPECT_FALSE(fs::exists("no"));
  EXPECT_TRUE(fs::is_empty("dir.in"));
  // The five are theirs, link.in, hard.in, dangling.in and dir.in.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 5) << "a temporary file left";

  // A new import file that the disk cannot take whole does not appear.
  {
    // The job has 32 bytes and the limit is 10, so the write cannot finish, and no part of it may
    // stay under any name.
    FileSizeLimit limit(10);
    EXPECT_EQ(deliver_to("full.in", "a job longer than the disk takes"), Appended::failed);
  }
  EXPECT_FALSE(fs::exists("full.in"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), {}), 5) << "a temporary file left";
}

// "Import in FBB" feeds the Linux mailbox's file; every other output type
// stays as it was.
TEST_F(LinuxMailboxTest, OnlyImportInFbbFeedsTheLinuxMailbox) {
  fs::create_directory("mail");
  const std::string linux_import = "mail/mail.in";
  const struct {
    int hh;
    const char* file;
  } cases[] = {
      {kFbb, "mail/mail.in"}, {kWinFbb, "MAIL.IN"}, {kTpk, "MAIL.IN"}, {kTsthost, "TSTHOST.IN"}, {kNewQvxOk, "QVX.OK"},
  };
  for (const auto& c : cases) {
    // kWinFbb and kTpk share MAIL.IN and append to it: without the removal the second of them
    // would read back "messagesmessages".
    for (const char* name : {"mail/mail.in", "MAIL.IN", "TSTHOST.IN", "QVX.OK"}) fs::remove(name);
    TempDir::write(kStagingFile, "messages");
    EXPECT_EQ(import_file(c.hh, linux_import), c.file);
    ASSERT_EQ(hand_over(c.hh, kStagingFile, linux_import), Appended::done) << c.hh;
    EXPECT_EQ(TempDir::read(c.file), "messages") << c.hh;
    // Looks at all four names, so a job that also landed in a second file fails its row.
    for (const char* name : {"mail/mail.in", "MAIL.IN", "TSTHOST.IN", "QVX.OK"})
      EXPECT_EQ(fs::exists(name), std::string(name) == c.file) << c.hh << " " << name;
  }
}

}  // namespace
}  // namespace dispatch
