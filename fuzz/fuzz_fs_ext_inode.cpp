// Any bytes as an ext inode: the first 16 tell the volume
// (fuzz/ext_fuzz_volume.h), the rest are the inode (the volume's inode size
// of them at most, fewer where the input ends), the next two bytes its
// number. Nothing may crash or read outside the bytes; i_block is whole
// when the inode is, and the texts show as they are; its i_block and
// system.data read as a folder kept inline stay within their bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "console_text.h"
#include "ext_fuzz_volume.h"
#include "fs/ext_inline_data.h"
#include "fs/ext_inode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace glim2;
  if (size < fuzz::kExtVolumeHeader + 2) return 0;
  const ExtVolume v = fuzz::ExtVolumeOfHeader({data, fuzz::kExtVolumeHeader});
  const std::uint32_t number = data[fuzz::kExtVolumeHeader] | std::uint32_t{data[fuzz::kExtVolumeHeader + 1]} << 8;
  const std::span<const std::uint8_t> rest(data + fuzz::kExtVolumeHeader + 2, size - fuzz::kExtVolumeHeader - 2);
  const std::span<const std::uint8_t> bytes = rest.first(std::min<std::size_t>(rest.size(), v.inodeSize));
  const ExtInode inode = DecodeExtInode(bytes, v, number);
  if (bytes.size() == v.inodeSize && inode.iBlock.size() != ext::kBlock.width) std::abort();
  if (!fuzz::Shows(ExtPermissionText(inode.mode)) || !fuzz::Shows(ExtInodeFlagsText(inode.flags))) std::abort();
  for (const std::string& problem : inode.problems)
    if (!fuzz::Shows(problem)) std::abort();
  const std::vector<std::uint8_t> tail = DecodeExtInlineTail(bytes, inode.extraIsize);
  if (tail.size() > bytes.size()) std::abort();
  // As a folder kept inline: every entry's name within the part that holds it.
  const ExtInlineFolder folder = DecodeExtInlineFolder(number, inode.iBlock, tail, v);
  for (const ExtInlineEntry& e : folder.entries)
    if (e.entry.name.size() > std::max(inode.iBlock.size(), tail.size())) std::abort();
  for (const std::string& problem : folder.problems)
    if (!fuzz::Shows(problem)) std::abort();
  return 0;
}
