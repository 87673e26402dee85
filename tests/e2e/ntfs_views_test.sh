# The real binary on a GPT disk with an NTFS volume written by ntfs-3g, as a
# user with a Windows disk meets it: F9 1, Enter on the protective entry (the
# GPT view), Enter on the partition (the NTFS boot sector), Enter (record 0 of
# $MFT), Shift-F5 to the file's record (F6 there: its folder, the file
# selected), Enter on its $DATA: the file's first sector, where istat says it lies.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in sgdisk mkntfs ntfs-3g losetup istat fls truncate dd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: NTFS terminal test skipped" >&2; exit 77; }
done
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ]; then
  echo "loop devices and FUSE mounts need root: NTFS terminal test skipped" >&2
  exit 77
fi
cd "$WORK"
truncate -s 40M disk.img
sgdisk -o -n 1:2048:0 -t 1:0700 -c 1:data disk.img >/dev/null
start=2048
end=$(sgdisk -i 1 disk.img | sed -n 's/^Last sector: \([0-9]*\).*/\1/p')
truncate -s $(((end - start + 1) * 512)) part.img
mkntfs -F -Q -q -c 4096 -p "$start" -H 16 -S 63 part.img >/dev/null 2>&1
loop=$(losetup -f --show part.img)
mkdir mnt
if ! ntfs-3g "$loop" mnt; then losetup -d "$loop"; echo "ntfs-3g could not mount: test skipped" >&2; exit 77; fi
head -c 20000 /dev/urandom >mnt/report.bin
sync
umount mnt
losetup -d "$loop"
dd if=part.img of=disk.img bs=512 seek="$start" conv=notrunc status=none
inode=$(fls part.img | sed -n 's/^r\/r \([0-9]*\)-128-[0-9]*:\treport.bin$/\1/p')
cluster=$(istat part.img "$inode" | sed -n '/^Type: \$DATA/{n;p;}' | awk '{print $1}')
[ -n "$inode" ] && [ -n "$cluster" ] || { echo "FAIL: fls/istat found no report.bin" >&2; exit 1; }
first=$((start + cluster * 8))

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for " Сектор: 00000000"
keys F9 1
wait_for "GPT"
keys Enter                      # the protective entry: the GPT header
wait_for "G─P─T───H─E─A─D─E─R"
keys Enter                      # the partition: its NTFS boot sector
wait_for "─NTFS─"
keys Enter                      # record 0 of \$MFT
wait_for "M─F─T───R─E─C─O─R─D"
wait_for "Номер записи: 0"
keys S-F5
wait_for "Перейти на запись MFT:"
keys -l "$inode"
keys Enter
wait_for "Номер записи: $inode"
keys F6                         # the file's folder, the file selected
wait_for "Путь: /"
wait_for " > report.bin"
keys Escape
wait_for "Номер записи: $inode"
keys End                        # the last attribute: \$DATA
wait_for "> 80 \$DATA"
keys Enter
wait_for " Сектор: $(printf '%08X' "$first")"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
expect_same_terminal "F10 after the NTFS views"
echo "NTFS views: ok"
