# The real binary on files that the FUSE drivers wrote, with names of 255
# UTF-16 units: on NTFS (ntfs-3g) F2 in the MFT record view, on exFAT
# (mount.exfat-fuse) F2 in the directory view, both asking with the name
# shortened in its middle and saving under the whole name, nothing scrolling.
# On exFAT the fifth file's set begins at the last entry of the root's first
# sector: its row shows the name, size and cluster that istat gives, and
# Enter and Ctrl-Enter lead to its data and its FAT entry, where istat and
# dump.exfat place them.
. "$(dirname "$0")/terminal_lib.sh" "$1"
. "$(dirname "$0")/long_names_lib.sh"
for tool in mkntfs ntfs-3g mkfs.exfat mount.exfat-fuse dump.exfat losetup istat fls truncate; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: mounted long-name terminal test skipped" >&2; exit 77; }
done
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ]; then
  echo "loop devices and FUSE mounts need root: mounted long-name terminal test skipped" >&2
  exit 77
fi
loop=
mounted=
release() {
  [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
  cleanup
}
trap release EXIT
cd "$WORK"
head -c 3000 /dev/urandom >source.bin
name="start-$(printf 'm%.0s' $(seq 1 241))-end.txt"
mkdir mnt

# mount_image IMAGE DRIVER: IMAGE on a loop device, mounted at mnt.
mount_image() {
  loop=$(losetup -f --show "$1")
  "$2" "$loop" mnt || { echo "$2 could not mount: test skipped" >&2; exit 77; }
  mounted=$WORK/mnt
}
unmount_image() {
  sync
  umount mnt
  mounted=
  losetup -d "$loop"
  loop=
}

# NTFS: the file's record, by the number fls gives it.
truncate -s 16M ntfs.img
mkntfs -F -Q -q ntfs.img >/dev/null 2>&1
mount_image ntfs.img ntfs-3g
cp source.bin "mnt/$name"
unmount_image
record=$(fls ntfs.img | sed -n 's/^r\/r \([0-9]*\)-128-[0-9]*:\tstart-m*-end\.txt$/\1/p')
[ -n "$record" ] || { echo "FAIL: fls found no long name" >&2; exit 1; }
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=ntfs.img glim2_'
wait_for " Сектор: 00000000"
keys F9 2
wait_for "─NTFS─"
keys Enter                      # record 0 of \$MFT
wait_for "M─F─T───R─E─C─O─R─D"
keys S-F5
wait_for "Перейти на запись MFT:"
keys -l "$record"
keys Enter
wait_for "Номер записи: $record"
save_long_name "NTFS" "$name" source.bin
leave

# exFAT: the label, bitmap and up-case entries, then five sets of three.
truncate -s 16M exfat.img
mkfs.exfat exfat.img >/dev/null
mount_image exfat.img mount.exfat-fuse
for i in 1 2 3 4 5; do head -c $((i * 1000)) /dev/urandom >"mnt/file$i.bin"; done
cp mnt/file5.bin file5.bin
cp source.bin "mnt/$name"
unmount_image
dump=$(dump.exfat exfat.img)
field() { printf '%s\n' "$dump" | sed -n "s/^$1:[[:space:]]*//p" | head -n 1; }
fat_offset=$(field 'FAT Offset(sector offset)')
heap=$(field 'Cluster Heap Offset (sector offset)')
shift_bits=$(field 'Sector per Cluster bits')
root=$(( heap + ($(field 'Root Cluster (cluster offset)') - 2) * (1 << shift_bits) ))
inode=$(fls -f exfat exfat.img | sed -n 's/^r\/r \([0-9]*\):\tfile5\.bin$/\1/p')
size=$(istat -f exfat exfat.img "$inode" | sed -n 's/^Size: //p')
data=$(istat -f exfat exfat.img "$inode" | sed -n '/^Sectors:/{n;p;}' | awk '{print $1}')
[ -n "$size" ] && [ -n "$data" ] || { echo "FAIL: istat found no file5.bin" >&2; exit 1; }
cluster=$(( (data - heap) / (1 << shift_bits) + 2 ))
fat_sector=$(( fat_offset + cluster * 4 / 512 ))
hex() { printf '%08X' "$1"; }

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=exfat.img glim2_'
wait_for " Сектор: 00000000"
keys F9 2
wait_for "─exFAT─"
keys Enter                      # the root directory's cluster
wait_for " Сектор: $(hex "$root")"
# open_root KEYS: the root's first sector as entry sets, then KEYS.
open_root() {
  keys F9 4
  wait_row 11 "file5.bin"
  keys "$@"
}
open_root
wait_row 4 "<Метка: >"
expect_row 10 "\"file4.bin\""
# file5's file entry is the sector's last: the row reads the rest of its set on.
expect_row 11 "\"file5.bin\""
[ "$(row 11 | cut -c35-45 | tr -d ' ')" = "$size" ] || { echo "FAIL: file5's size is not istat's $size" >&2; screen_text >&2; exit 1; }
[ "$(row 11 | cut -c46-56 | tr -d ' ')" = "$cluster" ] || { echo "FAIL: file5's cluster is not $cluster" >&2; screen_text >&2; exit 1; }
keys Down Down Down Down Down Down Down Enter
wait_for " Сектор: $(hex "$data")"
keys BSpace
wait_for " Сектор: $(hex "$root")"
open_root Down Down Down Down Down Down Down C-j
wait_for " Сектор: $(hex "$fat_sector")"
wait_for "Адрес $(printf '%04X' $(( cluster * 4 % 512 )))"
keys BSpace
wait_for " Сектор: $(hex "$root")"
# The next sector: the rest of file5's set, then the long name's, which runs on into the one after.
open_root C-PageDown
wait_for " Сектор: $(hex $((root + 1)))"
wait_row 4 "\"file5.bin\""
wait_row 5 "\"start-mmmmmmmmmmmmm~\""
keys Down
wait_row 5 ">"
save_long_name "exFAT" "$name" source.bin
leave
echo "long names on NTFS and exFAT, and a set the sector's end cuts: ok"
