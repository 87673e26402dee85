// A damaged volume whose folder docs/sub holds an entry "loop" that names
// docs again, made from good images by the real tools: mkfs.fat and mcopy
// with one directory entry's first cluster patched, mke2fs -d with debugfs's
// ln of a folder. The name search ends, listing every path once as fls -r -p
// (which stops at a loop too, on FAT a step later) lists it; the folder view opens the loop as the
// folder it names; the folder save saves docs once, not again inside itself.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/cp866.h"
#include "base/le_fields.h"
#include "editor/tools/folder_reading.h"
#include "editor/tools/folder_save.h"
#include "editor/tools/folder_search.h"
#include "fs/ext_superblock.h"
#include "support/ext_images.h"
#include "support/fs_images.h"
#include "support/image_program.h"

namespace glim2::test {
namespace {

// docs/a.txt, docs/sub/b.txt and docs/sub/loop (an empty folder until it is made to name docs).
constexpr const char* kTree =
    "mkdir -p tree/docs/sub/loop && echo a > tree/docs/a.txt && echo b > tree/docs/sub/b.txt && echo c > tree/c.txt";

// Every path fls -r -p lists, the tool's virtual files left out.
std::set<std::string> FlsPaths(const TempDir& dir, const std::string& image) {
  std::set<std::string> paths;
  std::istringstream lines(dir.Must("fls -r -p '" + image + "'"));
  static const std::regex line(R"(^(\S)/\S (\* )?\d+[^:]*:\t(.*)$)");
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line) && m[1] != "v" && m[1] != "V" && !m[2].matched) paths.insert(m[3]);
  }
  return paths;
}

std::set<std::string> SearchedPaths(ImageProgram& image, const Volume& volume) {
  NameSearch search = SearchNames(image.program, volume, {RootFolderOf(volume)}, "*");
  EXPECT_FALSE(search.stopped);
  std::set<std::string> paths;
  for (const NameHit& hit : search.hits) {
    if (hit.entry.deleted) continue;
    std::string path;
    for (std::size_t i = 1; i < hit.folders.size(); ++i) path += hit.folders[i].hostName + "/";
    EXPECT_TRUE(paths.insert(path + hit.entry.hostName).second) << path << hit.entry.hostName << " found twice";
  }
  return paths;
}

void ExpectLoopHandled(const TempDir& dir, const std::string& image, ImageProgram& program, const Volume& volume,
                       const std::string& lostAndFound) {
  std::set<std::string> fls = FlsPaths(dir, image);
  ASSERT_TRUE(fls.count("docs/sub/loop")) << "the loop was not made";
  // On FAT, fls numbers a folder by its entry, not its cluster: it meets docs
  // again only at docs/sub/loop/sub and lists the loop's entries once more.
  std::erase_if(fls, [](const std::string& path) { return path.starts_with("docs/sub/loop/"); });
  EXPECT_EQ(SearchedPaths(program, volume), fls);
  // The folder view opens the loop as the folder it names: docs, whose sub is there again.
  PathFound found = LookUpPath(program.program, volume, "/docs/sub/loop/sub/loop/a.txt");
  EXPECT_EQ(found.missing, "");
  EXPECT_EQ(found.selected, "a.txt");
  EXPECT_EQ(found.folders.size(), 6u);
  // Saved once: docs/sub/loop is not made again below itself.
  program.console.Line(dir.File("out"));
  program.console.Press('n');
  std::string said = StreamUtf8FromCp866(SaveFolder(program.program, volume, RootFolderOf(volume)));
  EXPECT_EQ(said, "Сохранено файлов: 3, папок: " + std::string(lostAndFound.empty() ? "2" : "3") + ", байт: 6");
  EXPECT_EQ(dir.Run("cd out && find . -mindepth 1 | sort").output,
            "./c.txt\n./docs\n./docs/a.txt\n./docs/sub\n./docs/sub/b.txt\n" + lostAndFound);
}

TEST(FolderLoop, FatFolderNamingItsAncestor) {
  GLIM2_NEED_TOOLS("mkfs.fat", "mcopy", "fls");
  TempDir dir;
  dir.Must(kTree);
  const std::string image = MakeFatImage(dir, "fat.img", 32, 140000, 1);
  dir.Must("mcopy -s -i fat.img tree/* ::");
  ImageProgram program(image);
  const Volume volume = RememberVolumeAtStart(program);
  // The short entry "LOOP" in sub's first sector takes docs's first cluster (sub's own ".." names it).
  PathFound sub = LookUpPath(program.program, volume, "/docs/sub");
  ASSERT_EQ(sub.folders.size(), 3u);
  const auto& layout = std::get<DrawnVolume>(volume.geometry).layout;
  const std::int64_t at = ClusterFirstSector(layout, static_cast<std::uint32_t>(sub.folders[2].number)) * 512;
  const std::uint32_t docs = static_cast<std::uint32_t>(sub.folders[1].number);
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  std::vector<std::uint8_t> sector(512);
  file.seekg(at);
  file.read(reinterpret_cast<char*>(sector.data()), 512);
  bool patched = false;
  for (std::size_t e = 0; e < 512; e += 32)
    if (std::string(reinterpret_cast<char*>(&sector[e]), 11) == "LOOP       ") {
      WriteLe(sector, e + 20, 2, docs >> 16);
      WriteLe(sector, e + 26, 2, docs & 0xFFFF);
      patched = true;
    }
  ASSERT_TRUE(patched);
  file.seekp(at);
  file.write(reinterpret_cast<char*>(sector.data()), 512);
  file.close();
  ExpectLoopHandled(dir, image, program, volume, "");
}

TEST(FolderLoop, ExtFolderNamingItsAncestor) {
  GLIM2_NEED_TOOLS("mke2fs", "debugfs", "fls");
  TempDir dir;
  dir.Must(kTree);
  dir.Must("rmdir tree/docs/sub/loop && mke2fs -q -F -t ext4 -b 1024 -d tree ext.img 4M 2>/dev/null");
  dir.Must("debugfs -w -R 'ln /docs /docs/sub/loop' ext.img 2>/dev/null");
  ImageProgram program(dir.File("ext.img"));
  std::vector<std::uint8_t> bytes(1024);
  ASSERT_EQ(program.disk.ReadSectors(2, 2, bytes.data()), kStatusOk);
  ExtVolume ext = ExtVolumeOf(DecodeExtSuperblock(bytes), 2);
  Remember(program.program.volumes, {ext.firstSector, ext.lastSector, ext});
  ExpectLoopHandled(dir, dir.File("ext.img"), program, program.program.volumes.remembered.back(), "./lost+found\n");
}

}  // namespace
}  // namespace glim2::test
