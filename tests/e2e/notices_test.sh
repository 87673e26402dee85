# What the real glim2 says in a terminal where it would otherwise act, or
# refuse, without a word: a drive read-only from the start (-r, --read-only,
# GLIM2_READONLY, a read-only device, a drive in use) says so on the prompt
# row until the first key, and so does a path that led to a device through a
# link; a write refused for want of its undo record (a
# folder that cannot be made, a second glim2 holding the file) says why; the
# end notes name the undo file after writes, and glim2-undo puts its records
# back; Ctrl-F2 of a file of three records says what it wrote; F9 3 after
# Ctrl-F5 selects the entry reached; F10, Alt-X and Ctrl-C leave an 80x24
# window at once.
#   bash notices_test.sh path/to/glim2 path/to/glim2-undo
. "$(dirname "$0")/terminal_lib.sh" "$1"
UNDO=$(readlink -f "$2")
fail() { echo "FAIL: $*" >&2; screen_text >&2; exit 1; }
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
SECOND="$SOCKET-second"
loop=
mounted=
release() {
  tmux -L "$SECOND" kill-server 2>/dev/null || true
  [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
  [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
  cleanup
}
trap release EXIT

# open COMMAND [SIZE]: a fresh session running COMMAND, on the sector screen.
open() {
  start_glim2_fresh "${2:-80x25}" "$1"
  wait_for " Сектор: 00000000"
}

# leave NAME: F10 ends the run with exit code 0.
leave() {
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "$1: exit code"
}

# Read-only from the start: the notice until the first key, then the help.
expect_read_only_notice() {
  open "$1"
  wait_row 24 "$2"
  keys Right
  wait_row 24 "F1-Помощь"
  leave "$1"
}
open 'glim2_ disk.img'
expect_row 24 "F1-Помощь"
leave "a writable image"
for command in 'glim2_ -r disk.img' 'glim2_ --read-only disk.img' 'GLIM2_READONLY=1 glim2_ disk.img'; do
  expect_read_only_notice "$command" "Диск открыт только для чтения"
done
if [ "$(id -u)" != 0 ]; then
  cp "$WORK/disk.img" "$WORK/locked.img"
  chmod 0444 "$WORK/locked.img"
  expect_read_only_notice 'glim2_ locked.img' "Диск открыт только для чтения"
elif command -v losetup >/dev/null && loop=$(losetup -r --find --show "$WORK/disk.img" 2>/dev/null); then
  expect_read_only_notice "glim2_ $loop" "Диск открыт только для чтения"
  losetup -d "$loop"
  loop=
else
  echo "a read-only device: not tried, losetup cannot attach one here" >&2
fi
if [ "$(id -u)" = 0 ] && command -v mkfs.ext4 >/dev/null && command -v mount >/dev/null; then
  truncate -s 8M "$WORK/ext4.img"
  mkfs.ext4 -q -F "$WORK/ext4.img"
  mkdir "$WORK/mnt"
  if mount -o loop "$WORK/ext4.img" "$WORK/mnt" 2>/dev/null; then
    mounted="$WORK/mnt"
    expect_read_only_notice 'glim2_ ext4.img' "Диск занят системой: запись запрещена"
    umount "$WORK/mnt"
    mounted=
  else
    echo "a drive in use: not tried, ext4 cannot be mounted here" >&2
  fi
else
  echo "a drive in use: not tried, mounting needs root and mkfs.ext4" >&2
fi
# A link that leads to a block device: said until the first key.
if [ "$(id -u)" = 0 ] && command -v losetup >/dev/null && loop=$(losetup --find --show "$WORK/disk.img" 2>/dev/null); then
  ln -s "$loop" "$WORK/disk-link"
  expect_read_only_notice 'glim2_ disk-link' "Путь - ссылка на устройство $loop"
  losetup -d "$loop"
  loop=
else
  echo "a link to a device: not tried, losetup needs root" >&2
fi

# edit_and_save: 99 over the first byte of sector 0, Shift-F2 answered to write.
edit_and_save() {
  keys F4
  keys -l "99"
  wait_for "*Сектор: 00000000"
  save_sector
}

# An undo folder that cannot be made (its place is under a file): refused, and why.
touch "$WORK/plain"
open 'XDG_STATE_HOME="$PWD/plain/state" glim2_ disk.img 2>folder.err'
edit_and_save
wait_row 24 "Не удалось создать папку файлов отмены: запись запрещена"
keys PageUp
wait_row 24 "F1-Помощь"
leave "an undo folder that cannot be made"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "written without its undo record"
grep -qxF "glim2: запись на диск не сделана: не удалось создать папку $WORK/plain/state: Not a directory" \
  "$WORK/folder.err" || fail "standard error: $(cat "$WORK/folder.err")"

# A second glim2 on the drive while the first holds its undo file.
tmux -L "$SECOND" new-session -d -x 80 -y 25 -c "$WORK" \
  "cd '$WORK' && LANG=C.UTF-8 XDG_STATE_HOME='$WORK/state' '$GLIM2' disk.img; sleep 600"
first() { tmux -L "$SECOND" "$@"; }
for _ in $(seq 1 200); do first capture-pane -p -t 0 | grep -qF " Сектор: 00000000" && break; sleep 0.05; done
first send-keys -t 0 F4 5 A S-F2
for _ in $(seq 1 200); do first capture-pane -p -t 0 | grep -qF "Действительно сохранить" && break; sleep 0.05; done
first send-keys -t 0 y
for _ in $(seq 1 200); do first capture-pane -p -t 0 | grep -qF "Отменить запись?" && break; sleep 0.05; done
first send-keys -t 0 n
for _ in $(seq 1 200); do [ "$(head -c 1 "$WORK/disk.img" | od -An -tx1 | tr -d ' ')" = 5a ] && break; sleep 0.05; done
[ "$(head -c 1 "$WORK/disk.img" | od -An -tx1 | tr -d ' ')" = 5a ] || fail "the first glim2 did not write"
cp "$WORK/disk.img" "$WORK/held.img"
open 'XDG_STATE_HOME="$PWD/state" glim2_ disk.img'
edit_and_save
wait_row 24 "Файл отмены занят другой программой glim2: запись запрещена"
leave "a second glim2"
cmp -s "$WORK/disk.img" "$WORK/held.img" || fail "the second glim2 wrote without its undo record"
first send-keys -t 0 F10
tmux -L "$SECOND" kill-server
cp "$WORK/original.img" "$WORK/disk.img"
rm -rf "$WORK/state"

# After writes the end notes name the undo file; glim2-undo puts its records back.
open 'XDG_STATE_HOME="$PWD/state" glim2_ disk.img 2>notes.err'
edit_and_save
wait_row 24 "F1-Помощь"
go_to_sector 1 00000001
keys -l "99"                    # still editing
wait_for "*Сектор: 00000001"
save_sector
wait_row 24 "F1-Помощь"
leave "two writes"
undo_file=$(ls "$WORK"/state/glim2/*.undo)
[ "$(cat "$WORK/notes.err")" = "glim2: undo: $undo_file, 2 records; glim2-undo puts them back" ] ||
  fail "end notes: $(cat "$WORK/notes.err")"
cmp -s "$WORK/disk.img" "$WORK/original.img" && fail "nothing was written"
"$UNDO" "$undo_file" >/dev/null 2>&1 || fail "glim2-undo: exit code $?"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "glim2-undo did not put the sectors back"

# Ctrl-F2 of three records at sector 10: two written, the last in the buffer.
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes([0xC1]) * 512 + bytes([0xC2]) * 512 + bytes([0xC3]) * 512)' \
  "$WORK/three.sec"
open 'GLIM2_UNDO=off glim2_ disk.img'
go_to_sector 10 0000000A
keys C-F2
wait_for "Считать из файла ["
keys -l "three.sec"
keys Enter
wait_for "содержит несколько секторов (3). Считать все? [Y]:"
keys y
wait_row 24 "Записано секторов: 2; последний в буфере - Shift-F2 запишет его"
expect_row 1 "*Сектор: 0000000C"
keys Right
wait_row 24 "F1-Помощь"
leave "Ctrl-F2"
python3 - "$WORK/disk.img" "$WORK/original.img" <<'EOP' || fail "Ctrl-F2 wrote other sectors than 10 and 11"
import sys
got, want = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read())
want[10 * 512:12 * 512] = bytes([0xC1]) * 512 + bytes([0xC2]) * 512
sys.exit(0 if got == bytes(want) else 1)
EOP
cp "$WORK/original.img" "$WORK/disk.img"

# F9 3 after Ctrl-F5 on a FAT12 volume: the entry reached is the one selected.
if command -v mkfs.fat >/dev/null; then
  truncate -s 1440K "$WORK/fat.img"
  mkfs.fat -F 12 "$WORK/fat.img" >/dev/null
  open 'glim2_ fat.img'
  keys F9 2                     # the boot sector drawn: its volume is known
  wait_for "B─O─O─T"
  keys Escape
  wait_row 24 "F1-Помощь"
  for cluster in 5 341 342; do
    keys C-F5
    wait_for "Перейти в FAT на кластер:"
    keys -l "$cluster"
    keys Enter
    wait_row 24 "F1-Помощь"
    keys F9 3
    wait_row 3 "Кластер  Значение  Означает"
    screen_text | grep -qE "^ > +$cluster  " || fail "F9 3 after Ctrl-F5 $cluster: not selected"
    keys Escape
    wait_row 24 "F1-Помощь"
  done
  leave "F9 3"
else
  echo "F9 3 after Ctrl-F5: not tried, mkfs.fat is missing" >&2
fi

# An 80x24 window: the notice, and the keys that leave act at once.
for way in F10:0 M-x:0 C-c:255; do
  start_glim2_fresh 80x24 'glim2_ disk.img'
  wait_for "Окно меньше 80x25 (сейчас 80x24): увеличьте его"
  keys F4 "${way%:*}"
  [ "$(wait_exit)" = "${way#*:}" ] || fail "${way%:*} in an 80x24 window: exit code"
  expect_same_terminal "${way%:*} in an 80x24 window"
done
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "the image changed in the small window"
echo "notices: ok"
