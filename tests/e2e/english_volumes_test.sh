# The real binary in English on a GPT disk made by sgdisk whose partitions
# hold ext4 (mke2fs -d), XFS (mkfs.xfs -p, a folder big enough for a block of
# its own) and exFAT (mkfs.exfat), screen by screen against the screens stored
# in tests/e2e/english/: the GPT view, each volume's views, the volume list
# of F6 on a sector outside them and the XFS volume's folder Enter opens
# there, a Shift-F6 answer, the help rows F1 turns through, and glim2-undo's
# lines for the sector written. Fixed GUIDs and
# UUIDs keep the screens the same; what the tools still pick anew (times,
# serials, the checksums over them) is masked.
. "$(dirname "$0")/terminal_lib.sh" "$1"
. "$(dirname "$0")/english_lib.sh"
UNDO=$(readlink -f "$2")
for tool in sgdisk mke2fs mkfs.xfs mkfs.exfat truncate dd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: English volume screens test skipped" >&2; exit 77; }
done
cd "$WORK"
printf 'glim2 hello, a text the sector screen shows\n' >hello.txt
mkdir tree && cp hello.txt tree/
{
  printf '/dev/null\n0 0\nd--755 0 0\nhello.txt ---644 0 0 %s/hello.txt\ndocs d--755 0 0\n' "$PWD"
  for i in $(seq -w 1 24); do printf 'note%s.txt ---644 0 0 %s/hello.txt\n' "$i" "$PWD"; done
  printf '$\n$\n'
} >tree.proto
truncate -s 400M disk.img
sgdisk -U 5B1D6C2E-0F3A-4C8B-9D7E-1A2B3C4D5E6F \
  -n 1:2048:+32M -t 1:8300 -c 1:ext -u 1:11111111-2222-4333-8444-555555555501 \
  -n 2:0:+320M -t 2:8300 -c 2:xfs -u 2:11111111-2222-4333-8444-555555555502 \
  -n 3:0:+16M -t 3:0700 -c 3:card -u 3:11111111-2222-4333-8444-555555555503 disk.img >/dev/null
first() { sgdisk -i "$1" disk.img | sed -n 's/^First sector: \([0-9]*\).*/\1/p'; }
mke2fs -q -F -t ext4 -b 4096 -O ^inline_data -U 0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9 \
  -E offset=1048576,hash_seed=0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f8 -d tree disk.img 32M
truncate -s 320M xfs.img
mkfs.xfs -q -L e2exfs -b size=4096 -m uuid=6a5b4c3d-2e1f-4a0b-9c8d-7e6f5a4b3c2d -p tree.proto xfs.img
dd if=xfs.img of=disk.img bs=512 seek="$(first 2)" conv=notrunc,sparse status=none
truncate -s 16M exfat.img
mkfs.exfat -L CARD exfat.img >/dev/null
dd if=exfat.img of=disk.img bs=512 seek="$(first 3)" conv=notrunc,sparse status=none
rm xfs.img exfat.img

checksum='s/\(Checksum\( of this block\)\{0,1\}: \)[0-9A-F]\{8\}/\1(masked)/'
times='s/\(Written\|Modify\|Access\|Metadata\|Birth\|Change\): [0-9].*/\1: (masked)/'

start_glim2_fresh 80x25 "XDG_STATE_HOME=\$PWD/state GLIM2_LANG=en GLIM2_DRIVE_80=disk.img glim2_"
wait_for " Sector: 00000000 of"
# open_partition N: from sector 0 through the GPT view into partition N.
open_partition() {
  keys F5
  wait_for "Go to sector:"
  keys 0 Enter
  wait_row 1 " Sector: 00000000 of"
  keys F9 1
  wait_for "EE GPT"
  keys Enter
  wait_for "G─P─T───H─E─A─D─E─R"
  local i
  for i in $(seq 2 "$1"); do keys Down; done
  keys Enter
}

keys F9 1
wait_for "EE GPT"
keys Enter
wait_for "G─P─T───H─E─A─D─E─R"
expect_screen gpt
keys Escape
wait_for "F10-"
open_partition 1
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
wait_for "Checksum: "
expect_screen ext-superblock "$times;$checksum"
keys Enter                      # the root directory's inode
wait_for "Inode: 2"
expect_screen ext-inode "$times;$checksum"
keys Down Enter                 # its extent: the directory block
wait_for "hello.txt"
expect_screen ext-directory "$checksum"
keys S-F6
wait_for "Sector 00000830: "
expect_screen owner
keys Escape
wait_for "F10-"
open_partition 1
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
keys C-j                        # Ctrl-Enter: the group descriptors
wait_for "G─R─O─U─P───D─E─S─C─R─I─P─T─O─R─S"
expect_screen ext-groups
keys Escape
wait_for "F10-"

open_partition 2
wait_for "X─F─S───S─U─P─E─R─B─L─O─C─K"
wait_for "Checksum: "
expect_screen xfs-superblock
keys C-j                        # the first allocation group's headers
wait_for "AGFL CS: "
expect_screen xfs-ag
keys Escape
wait_for "F10-"
open_partition 2
wait_for "X─F─S───S─U─P─E─R─B─L─O─C─K"
keys Enter                      # the root inode, a short-form folder
wait_for "docs"
expect_screen xfs-inode "$times;$checksum"
keys Down Down Down Enter       # the count row, "..", hello.txt, then docs' inode
wait_for "note01.txt"
keys Down Enter                 # its extent: a folder block
wait_for "X─F─S───D─I─R─E─C─T─O─R─Y"
expect_screen xfs-directory "$checksum"
keys Escape
wait_for "F10-"

open_partition 3
wait_for "─exFAT─"
wait_for "Checksum: "
expect_screen exfat-boot-sector 's/\(Serial number: \).*/\1(masked)/;s/\(Checksum: \)[0-9A-F]\{8\}/\1(masked)/'
keys Enter                      # the root directory's cluster
wait_for "F10-"
keys F9 4
wait_for "<Up-case table>"
expect_screen exfat-directory
keys Escape
wait_for "F10-"

keys F5                         # a sector before every partition: F6 lists the volumes
wait_for "Go to sector:"
keys -l 40
keys Enter
wait_row 1 " Sector: 00000028 of"
keys F6
wait_for "Volumes: 3"
expect_screen volume-list
keys Down Enter                 # the XFS volume's root folder
wait_for "Volume: XFS"
wait_for "docs"
expect_screen xfs-folder 's/[0-9][0-9]\.[0-9][0-9]\.[0-9]\{4\} [0-9][0-9]:[0-9][0-9]/(masked)        /'
keys Escape
wait_for "F10-"

# F1 turns the two help rows through their pages and back to the first.
help=
for page in "SHFT:" "CTRL:" "ALT:" "F1-Help"; do
  help+=$(settled_screen | sed -n 24,25p)$'\n'
  keys F1
  wait_row 24 "$page"
done
expect_text help-rows "$help"

keys F4 -l 41                   # sector 40 written: glim2-undo lists it and puts it back
keys S-F2
wait_for "[Y]:"
keys y
wait_for "[N]:"
keys n
wait_row 1 " Sector: 00000028 of"
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: glim2's exit code" >&2; exit 1; }
undo_file=$(ls "$WORK"/state/glim2/*.undo)
undo_text=$(
  GLIM2_LANG=en "$UNDO" -n "$undo_file" 2>&1
  GLIM2_LANG=en "$UNDO" "$undo_file" 2>&1
  GLIM2_LANG=en "$UNDO" 2>&1 || echo "exit code $?"
)
expect_text undo "${undo_text//$WORK/(work)}"
[ "$(od -An -tx1 -j $((40 * 512)) -N1 disk.img | tr -d ' ')" = 00 ] || { echo "FAIL: sector 40 was not put back" >&2; exit 1; }
echo "English volume screens: ok"
