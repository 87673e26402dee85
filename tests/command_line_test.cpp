#include "editor/command_line.h"

#include <gtest/gtest.h>

#include <set>

#include "support/fs_images.h"

namespace glim2::test {
namespace {

// Names that exist in the folder glim2 is started in, as far as these cases go.
bool InThisFolder(const std::string& path) {
  static const std::set<std::string> present = {"disk.img", "128", "abc", "-x", "sdb"};
  return present.count(path) != 0;
}

std::string Show(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "'" + a + "' ";
  return text;
}

TEST(CommandLine, NumbersPathsAndOptions) {
  using enum CommandAction;
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    bool readOnly;
    int drive;
    std::string path;
    // kRun: the argument that named nothing and was read as a number;
    // kUnknownOption: the option refused.
    std::string named = "";
  };
  const Case cases[] = {
      // The drive numbers select what they always selected, even where a file has the name.
      {{}, kRun, false, 0x80, ""},
      {{"0"}, kRun, false, 0x00, ""},
      {{"$81"}, kRun, false, 0x81, ""},
      {{"128"}, kRun, false, 0x80, ""},
      {{"-1"}, kRun, false, 0xFF, ""},
      {{"-$7F"}, kRun, false, 0x81, ""},
      {{"$181", "disk.img"}, kRun, false, 0x81, ""},
      {{"0", "--help"}, kRun, false, 0x00, ""},  // later arguments are ignored
      {{"0", "--version", "-h"}, kRun, false, 0x00, ""},
      // Not a number, no such path: the first floppy, as for any invalid number,
      // and what was typed is kept for the message.
      {{"nothing"}, kRun, false, 0x00, "", "nothing"},
      {{"disk.imgg"}, kRun, false, 0x00, "", "disk.imgg"},
      {{"-?"}, kRun, false, 0x00, "", "-?"},
      {{"-"}, kRun, false, 0x00, "", "-"},
      {{"80h"}, kRun, false, 0x00, "", "80h"},
      {{"99999999999"}, kRun, false, 0x00, "", "99999999999"},
      // A path: it contains "/" or names something that exists; it is drive 80h.
      {{"disk.img"}, kRun, false, 0x80, "disk.img"},
      {{"abc"}, kRun, false, 0x80, "abc"},
      {{"./128"}, kRun, false, 0x80, "./128"},
      {{"/dev/loop0"}, kRun, false, 0x80, "/dev/loop0"},
      {{"/no/such/image"}, kRun, false, 0x80, "/no/such/image"},
      {{"/"}, kRun, false, 0x80, "/"},
      // After "--" the next argument is the drive whatever it looks like; nothing after it counts.
      {{"--", "-x"}, kRun, false, 0x80, "-x"},
      {{"--", "-y"}, kRun, false, 0x00, "", "-y"},
      {{"--", "--help"}, kRun, false, 0x00, "", "--help"},
      {{"--", "?"}, kRun, false, 0x00, "", "?"},
      {{"--", "$81"}, kRun, false, 0x81, ""},
      {{"-r", "--", "disk.img", "--foo"}, kRun, true, 0x80, "disk.img"},
      {{"disk.img", "--", "-r"}, kRun, false, 0x80, "disk.img"},
      {{"--"}, kRun, false, 0x80, ""},
      // The usage and the version; nothing after them counts.
      {{"?"}, kUsage, false, 0x80, ""},
      {{"/?"}, kUsage, false, 0x80, ""},
      {{"?", "$81"}, kUsage, false, 0x80, ""},
      {{"?", "--foo"}, kUsage, false, 0x80, ""},
      {{"-h"}, kUsage, false, 0x80, ""},
      {{"--help"}, kUsage, false, 0x80, ""},
      {{"-h", "--foo"}, kUsage, false, 0x80, ""},
      {{"-r", "?"}, kUsage, true, 0x80, ""},
      {{"--version"}, kVersion, false, 0x80, ""},
      {{"--version", "-h"}, kVersion, false, 0x80, ""},
      {{"disk.img", "--version"}, kRun, false, 0x80, "disk.img"},
      // -r before the drive, and after it: a drive is never writable by the place of -r.
      {{"-r"}, kRun, true, 0x80, ""},
      {{"--read-only"}, kRun, true, 0x80, ""},
      {{"-r", "disk.img"}, kRun, true, 0x80, "disk.img"},
      {{"--read-only", "disk.img"}, kRun, true, 0x80, "disk.img"},
      {{"-r", "$81"}, kRun, true, 0x81, ""},
      {{"-r", "-r", "0"}, kRun, true, 0x00, ""},
      {{"disk.img", "-r"}, kRun, true, 0x80, "disk.img"},
      {{"$81", "x", "-r"}, kRun, true, 0x81, ""},
      // "-" and a letter, or "--": an option, even where a file has the name. One
      // not known is refused wherever it stands, since it may be a misspelt -r.
      {{"-x"}, kUnknownOption, false, 0x80, "", "-x"},
      {{"-v"}, kUnknownOption, false, 0x80, "", "-v"},
      {{"-h2"}, kUnknownOption, false, 0x80, "", "-h2"},
      {{"-rh"}, kUnknownOption, false, 0x80, "", "-rh"},
      {{"--foo", "disk.img"}, kUnknownOption, false, 0x80, "", "--foo"},
      {{"--readonly"}, kUnknownOption, false, 0x80, "", "--readonly"},
      {{"--Help"}, kUnknownOption, false, 0x80, "", "--Help"},
      {{"disk.img", "--raed-only"}, kUnknownOption, false, 0x80, "", "--raed-only"},
      {{"---"}, kUnknownOption, false, 0x80, "", "---"},
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.arguments, InThisFolder);
    EXPECT_EQ(line.action, c.action) << Show(c.arguments);
    if (c.action == kRun) {
      EXPECT_EQ(line.readOnly, c.readOnly) << Show(c.arguments);
      EXPECT_EQ(line.drive, c.drive) << Show(c.arguments);
      EXPECT_EQ(line.path, c.path) << Show(c.arguments);
      EXPECT_EQ(line.notFound, c.named) << Show(c.arguments);
    }
    if (c.action == kUnknownOption) {
      EXPECT_EQ(line.unknownOption, c.named) << Show(c.arguments);
    }
  }
}

TEST(CommandLine, WhatExistsOnDisk) {
  TempDir dir;
  dir.WriteFile("disk.img", {1, 2, 3});
  EXPECT_TRUE(PathExistsOnDisk(dir.File("disk.img")));
  EXPECT_TRUE(PathExistsOnDisk(dir.path));
  EXPECT_TRUE(PathExistsOnDisk("/dev/null"));
  EXPECT_FALSE(PathExistsOnDisk(dir.File("missing.img")));
  EXPECT_FALSE(PathExistsOnDisk(""));
}

// -f FORMAT and --format FORMAT name the image's format wherever they stand;
// the next argument is the format whatever it looks like, and a format not
// known, or none, is refused as an unknown option is.
TEST(CommandLine, TheFormatOption) {
  using enum CommandAction;
  struct Case {
    std::vector<std::string> arguments;
    CommandAction action;
    std::string format;  // kUnknownFormat: what was given
    std::string path = "disk.img";
  } cases[] = {
      {{"-f", "qcow2", "disk.img"}, kRun, "qcow2"},
      {{"--format", "raw", "disk.img"}, kRun, "raw"},
      {{"--format=vpc", "disk.img"}, kRun, "vpc"},
      {{"disk.img", "-f", "vmdk"}, kRun, "vmdk"},
      {{"-r", "-f", "vhdx", "-r", "disk.img"}, kRun, "vhdx"},
      {{"-f", "raw", "-f", "qed", "disk.img"}, kRun, "qed"},
      {{"disk.img"}, kRun, ""},
      {{"-f", "disk.img"}, kUnknownFormat, "disk.img"},
      {{"-f", "vhd", "disk.img"}, kUnknownFormat, "vhd"},
      {{"disk.img", "--format", "QCOW2"}, kUnknownFormat, "QCOW2"},
      {{"disk.img", "-f"}, kUnknownFormat, ""},
      {{"--format=", "disk.img"}, kUnknownFormat, ""},
      {{"-f", "-r", "disk.img"}, kUnknownFormat, "-r"},
      // After "--" it is the drive.
      {{"--", "-f"}, kRun, "", ""},
  };
  for (const Case& c : cases) {
    CommandLine line = ParseCommandLine(c.arguments, InThisFolder);
    EXPECT_EQ(line.action, c.action) << Show(c.arguments);
    if (c.action == kRun) {
      EXPECT_EQ(line.format, c.format) << Show(c.arguments);
      EXPECT_EQ(line.path, c.path) << Show(c.arguments);
    } else {
      EXPECT_EQ(line.unknownOption, c.format) << Show(c.arguments);
    }
  }
  EXPECT_TRUE(ParseCommandLine({"-r", "-f", "qcow2", "disk.img"}, InThisFolder).readOnly);
}

}  // namespace
}  // namespace glim2::test
