# The real binary on a GPT disk whose partition holds an ext4 volume made by
# mke2fs -d, as a new user walks it: the partition entry lands on the
# superblock, Enter opens the root directory's inode, its block lists the
# entries, and a file's extent leads to its first data block (by debugfs).
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in sgdisk mke2fs debugfs truncate; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: ext disk test skipped" >&2; exit 77; }
done
cd "$WORK"
truncate -s 40M disk.img
sgdisk -n 1:2048:+32M -t 1:8300 disk.img >/dev/null
mkdir tree
printf 'glim2 ext hello, a text the sector screen shows\n' >tree/hello.txt
mke2fs -q -F -t ext4 -b 4096 -O ^inline_data -E offset=1048576 -d tree disk.img 32M
# debugfs reads the volume inside the disk through the offset in its name.
block=$(debugfs -R 'bmap hello.txt 0' 'disk.img?offset=1048576' 2>/dev/null)
sector=$(printf '%08X' $((2048 + block * 8)))

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for " Сектор: 00000000 из"
keys F9 1
wait_for "Код системы: EE GPT"
keys Enter                      # the protective entry: the GPT view
wait_for "G─P─T───H─E─A─D─E─R"
keys Enter                      # the partition's first sector asks for no view: its third, the superblock
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
expect_row 1 " Сектор: 00000802 из"
wait_for "Контрольная сумма: "
keys Enter                      # the root directory's inode
wait_for "I─N─O─D─E"
wait_for "Inode: 2"
keys Down Enter                 # its one extent: the directory block
wait_for "E─X─T───D─I─R─E─C─T─O─R─Y"
wait_for "hello.txt"
keys Down Down Down Enter       # ".", "..", "lost+found", then hello.txt's inode
wait_for "Размер: 48"
keys Down Enter                 # its extent: the file's first data block
wait_row 1 " Сектор: $sector из"
wait_for "glim2 ext hello"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
expect_same_terminal "F10 on the ext disk"
echo "ext disk: ok"
