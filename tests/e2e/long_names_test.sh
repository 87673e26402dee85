# The real binary on files whose names are as long as FAT and ext allow: 255
# characters of a FAT long name (written by mtools) and 255 bytes of an ext
# name (mke2fs -d), Cyrillic ones among them. F2 in the directory view and in
# the inode view asks with the name shortened in its middle, Enter saves under
# the whole name, and nothing scrolls the screen.
. "$(dirname "$0")/terminal_lib.sh" "$1"
. "$(dirname "$0")/long_names_lib.sh"
for tool in mkfs.fat fsck.fat mcopy mke2fs debugfs; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: long-name terminal test skipped" >&2; exit 77; }
done
cd "$WORK"
head -c 3000 /dev/urandom >source.bin

# FAT16: the long name's 21 entries fill the root's first sector, where
# fsck.fat says the root begins; its short entry opens the second.
fat_name="start-$(printf 'm%.0s' $(seq 1 241))-end.txt"
mkfs.fat -F 16 -C fat.img 20480 >/dev/null
MTOOLS_SKIP_CHECK=1 mcopy -i fat.img source.bin "::$fat_name"
root=$(fsck.fat -v -n fat.img | sed -n 's/^Root directory starts at byte [0-9]* (sector \([0-9]*\))$/\1/p')
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=fat.img glim2_'
wait_for " Сектор: 00000000"
keys F9 2
wait_for "B─O─O─T"
keys Enter                      # the root directory
wait_for " Сектор: $(printf '%08X' "$root")"
keys C-PageDown
wait_for " Сектор: $(printf '%08X' $((root + 1)))"
keys F9 4
wait_row 4 ">\"START-~1.TXT\""
expect_row 4 "start-mmmm"
save_long_name "FAT long name" "$fat_name" source.bin
leave

# ext4: the name of 255 bytes is the fourth entry of the root directory.
mkdir tree
ext_name="начало-$(printf 'm%.0s' $(seq 1 227))-конец.txt"
[ "$(printf '%s' "$ext_name" | wc -c)" = 255 ] || { echo "FAIL: the ext name is not 255 bytes" >&2; exit 1; }
cp source.bin "tree/$ext_name"
truncate -s 16M ext.img
mke2fs -q -F -t ext4 -b 4096 -O ^inline_data -d tree ext.img
inode=$(debugfs -R "stat <2>" ext.img 2>/dev/null | sed -n 's/^Inode: \([0-9]*\).*/\1/p')
[ "$inode" = 2 ] || { echo "FAIL: debugfs found no root inode" >&2; exit 1; }
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=ext.img glim2_'
wait_for " Сектор: 00000000"
go_to_sector 2 00000002
keys F9 8
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
keys Enter                      # the root directory's inode
wait_for "Inode: 2"
keys Down Enter                 # its one extent: the directory block
wait_for "E─X─T───D─I─R─E─C─T─O─R─Y"
wait_for "начало-mmm"
keys Down Down Down Enter       # ".", "..", "lost+found", then the file's inode
wait_for "Размер: 3000"
save_long_name "ext name" "$ext_name" source.bin
leave
echo "long names on FAT and ext: ok"
