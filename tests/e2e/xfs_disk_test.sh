# The real binary on a GPT disk whose first partition holds an XFS volume
# made by mkfs.xfs from a prototype file and whose second holds swap: the
# first entry lands on the superblock, Enter opens the root inode, its
# short-form entry the file's inode, and the file's extent its first data
# block (by xfs_db); the second entry lands on a sector no view knows, and
# the prompt row names what the partition holds until the next key.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in sgdisk mkfs.xfs xfs_db mkswap truncate dd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: XFS disk test skipped" >&2; exit 77; }
done
cd "$WORK"
printf 'glim2 xfs hello, a text the sector screen shows\n' >hello.txt
printf '/dev/null\n0 0\nd--755 0 0\nhello.txt ---644 0 0 %s/hello.txt\n$\n' "$PWD" >tree.proto
truncate -s 320M xfs.img
mkfs.xfs -q -L e2exfs -b size=4096 -p tree.proto xfs.img
block=$(xfs_db -r -c 'path /hello.txt' -c bmap xfs.img | sed -n 's/.*startblock \([0-9]*\) .*/\1/p')
truncate -s 4M swap.img && mkswap -q -L e2eswap swap.img
truncate -s 340M disk.img
sgdisk -n 1:2048:+320M -t 1:8300 -n 2:0:+4M -t 2:8200 disk.img >/dev/null
dd if=xfs.img of=disk.img bs=512 seek=2048 conv=notrunc,sparse status=none
swap_start=$(sgdisk -i 2 disk.img | sed -n 's/^First sector: \([0-9]*\).*/\1/p')
dd if=swap.img of=disk.img bs=512 seek="$swap_start" conv=notrunc status=none
sector=$(printf '%08X' $((2048 + block * 8)))

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for " Сектор: 00000000 из"
keys F9 1
wait_for "Код системы: EE GPT"
keys Enter                      # the protective entry: the GPT view
wait_for "G─P─T───H─E─A─D─E─R"
keys Enter                      # the first partition's first sector holds "XFSB"
wait_for "X─F─S───S─U─P─E─R─B─L─O─C─K"
expect_row 1 " Сектор: 00000800 из"
wait_for 'Имя тома: "e2exfs"'
wait_for "Контрольная сумма: "
keys Enter                      # the root inode, a short-form folder
wait_for "X─F─S───I─N─O─D─E"
wait_for "Inode: 128"
wait_for "hello.txt"
keys Down Down Enter            # the count row, "..", then hello.txt's inode
wait_for "Размер: 48"
keys Down Enter                 # its extent: the file's first data block
wait_row 1 " Сектор: $sector из"
wait_for "glim2 xfs hello"
keys F5                         # back to sector 0, whose protective entry leads to the GPT view
wait_for "Перейти на сектор:"
keys 0 Enter
wait_row 1 " Сектор: 00000000 из"
keys F9 1
wait_for "Код системы: EE GPT"
keys Enter
wait_for "G─P─T───H─E─A─D─E─R"
keys Down Enter                 # the swap partition: no view of its own, the prompt row says what it holds
wait_for "swap"
wait_for "раздел подкачки"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
expect_same_terminal "F10 on the XFS disk"
echo "XFS disk: ok"
