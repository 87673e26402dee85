# The real binary on an ext4 volume made by mke2fs -d, as a user who wants a
# folder back: F6 lists the root, Shift-F5 goes to a path (and says which part
# of a wrong one is missing), F7 finds a name below, and F2 on "." saves the
# volume whole into a host folder, which must equal what debugfs rdump gives,
# times included, with the counts the source tree has; F6 in a file's inode
# view, and right after Shift-F6 on a file's block, selects that file in its
# folder, and after Shift-F6 on the superblock opens its view. Then, on a GPT disk
# whose volumes were never drawn, F6 lists its partitions with what they hold
# (as sgdisk and blkid say) and Enter opens one's folders.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in mke2fs debugfs truncate sgdisk mkfs.fat mcopy; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: folder view test skipped" >&2; exit 77; }
done
# Esc from a view to the sector screen, then F10: the exit code must be 0.
leave_to_the_sector_screen_and_end() {
  keys Escape && wait_for "F10-Выход" && keys F10
  local code && code=$(wait_exit)
  [ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
}
cd "$WORK"
mkdir -p tree/docs/deep
for i in 1 2 3 4 5 6 7 8; do printf 'file %s of the folder test\n' "$i" >"tree/docs/deep/part_$i.txt"; done
printf 'alpha\n' >tree/docs/a.txt
printf 'beta, the one the path goes to\n' >tree/docs/b.txt
head -c 300000 /dev/urandom >tree/big.bin
ln -s docs/a.txt tree/link
touch -d '2001-02-03 04:05:06' tree/docs/a.txt tree/docs
mke2fs -q -F -t ext4 -b 4096 -d tree vol.img 16M 2>/dev/null

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=vol.img glim2_'
wait_for " Сектор: 00000000 из"
keys F5
wait_for "Сектор:"
keys 2 Enter
keys F9 8
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
keys F6
wait_for "Путь: /"
wait_for "docs"
keys S-F5
wait_for "Перейти на путь:"
keys /docs/b.txt Enter
wait_for "Путь: /docs"
wait_for " > b.txt"
# F6 in the inode view of a folder opens that folder, its path found up the ".." entries.
deep=$(debugfs -R 'stat /docs/deep' vol.img 2>/dev/null | awk '/^Inode:/ {print $2}')
keys Enter
wait_for "I─N─O─D─E"
# F6 in the inode view of a file: the folder whose entries name it, the file selected.
keys F6
wait_for "Путь: /docs"
wait_for " > b.txt"
keys Escape
wait_for "I─N─O─D─E"
keys S-F5
wait_for "Перейти на inode:"
keys "$deep" Enter
keys F6
wait_for "Путь: /docs/deep"
wait_for "part_8.txt"
keys Escape
wait_for "I─N─O─D─E"
keys Escape
wait_for " > b.txt"
keys S-F5
wait_for "Перейти на путь:"
keys /docs/nope/x Enter
wait_for "Нет такого пути: nope"
keys BSpace F7
wait_for "Найти файл:"
keys 'part_?.txt' Enter
wait_for 'Поиск: "part_?.txt", найдено: 8'
wait_for "/docs/deep/part_1.txt"
keys BSpace Home F2
wait_for "Сохранить папку в [ext4]:"
keys saved Enter
wait_for "Сохранить и удалённые файлы? [N]:"
keys n
files=$(find tree -type f -o -type l | wc -l)
folders=$(( $(find tree -mindepth 1 -type d | wc -l) + 1 ))  # and lost+found
bytes=$(find tree -type f -printf '%s\n' | awk '{s += $1} END {print s}')
wait_for "Сохранено файлов: $files, папок: $folders, байт: $bytes"
keys Escape
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
# Shift-F6 on a block of b.txt (where debugfs bmap puts it), then F6: its folder, b.txt selected.
block=$(debugfs -R 'bmap /docs/b.txt 0' vol.img 2>/dev/null)
keys F5
wait_for "Сектор:"
keys -l "$((block * 8))"
keys Enter
wait_for "F10-Выход"
keys S-F6
wait_for "файл /docs/b.txt, байты 0-"
keys F6
wait_for "Путь: /docs"
wait_for " > b.txt"
keys Escape
wait_for "F10-Выход"
# A key between them: F6 opens the root again.
keys S-F6
wait_for "файл /docs/b.txt, байты 0-"
keys Right F6
wait_for "big.bin"
keys Escape
wait_for "F10-Выход"
# Shift-F6 on the superblock, then F6: the superblock's own view.
keys F5
wait_for "Сектор:"
keys 2 Enter
wait_for "F10-Выход"
keys S-F6
wait_for ": суперблок"
keys F6
wait_for "E─X─T───S─U─P─E─R─B─L─O─C─K"
keys Escape
wait_for "F10-Выход"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }

mkdir ref
debugfs -R 'rdump / ref' vol.img >/dev/null 2>&1
diff -r --no-dereference saved ref || { echo "FAIL: the saved tree differs from debugfs rdump" >&2; exit 1; }
[ "$(readlink saved/link)" = docs/a.txt ] || { echo "FAIL: the link was not saved as a link" >&2; exit 1; }
for path in docs/a.txt docs big.bin docs/deep/part_3.txt; do
  [ "$(stat -c %Y "saved/$path")" = "$(stat -c %Y "tree/$path")" ] ||
    { echo "FAIL: $path has not the time the volume records" >&2; exit 1; }
done
[ ! -e saved.errors ] || { echo "FAIL: saved.errors was written" >&2; exit 1; }
# A GPT disk: ext4 in partition 1, FAT16 in partition 2, neither drawn before F6.
truncate -s 40M disk.img
sgdisk -n 1:2048:+16M -t 1:8300 -n 2:0:+16M -t 2:0700 disk.img >/dev/null
mke2fs -q -F -t ext4 -E offset=1048576 -d tree disk.img 16M 2>/dev/null
second=$(sgdisk -i 2 disk.img | awk '/First sector/ {print $3}')
mkfs.fat -F 16 --offset "$second" disk.img 16384 >/dev/null 2>&1
printf 'on the fat side\n' >fat.txt
mcopy -i "disk.img@@$((second * 512))" fat.txt ::FATSIDE.TXT
start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for " Сектор: 00000000 из"
keys F6
wait_for "Тома диска: 2"
wait_for "$(printf '%08X' 2048)        16.38Мб ext4"
wait_for "$(printf '%08X' "$second")        16.38Мб vfat FAT16"
keys Down Enter
wait_for "Том: FAT16, сектор $(printf '%08X' "$second")"
wait_for "FATSIDE.TXT"
leave_to_the_sector_screen_and_end
echo "folder view: ok"
