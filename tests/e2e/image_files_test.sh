# Images that name other files, with the real glim2 in a terminal: a VMDK
# whose extent lies elsewhere is refused and the file stays as it was; a raw
# image holding a VMDK descriptor's text is shown and written as raw; a qcow2
# over a backing file beside it is served, written without touching the
# backing file and named at the end; backing files elsewhere, json: and nbd:
# are refused before anything opens them (a FIFO and a socket record any
# attempt), unless GLIM2_IMAGE_FILES=any; and a backing name of terminal
# controls reaches the terminal escaped.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in qemu-img qemu-nbd python3 cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: image file tests skipped" >&2; exit 77; }
done
fail() { echo "FAIL: $*" >&2; exit 1; }
OUT=$(mktemp -d)  # another folder, beside the test's own
trap 'rm -rf "$OUT"; cleanup' EXIT

# expect_refused IMAGE LINE [ENVIRONMENT]: glim2 ends at start-up with the
# message and exit code 1; standard error holds exactly LINE.
expect_refused() {
  tmux_ kill-server 2>/dev/null || true
  rm -f "$WORK/status" "$WORK/errors"
  start_glim2 80x25 "${3:-} \"\$GLIM2\" '$1' 2>errors"
  [ "$(wait_exit)" = 1 ] || fail "$1: exit code $(cat "$WORK/status")"
  wait_for "Устройство не поддерживает расширенный доступ"
  [ "$(cat "$WORK/errors")" = "$2" ] || fail "$1: standard error was: $(cat "$WORK/errors")"
}

# --- A VMDK descriptor whose extent is a file elsewhere.
head -c 32768 /dev/urandom >"$OUT/victim.bin"
cp "$OUT/victim.bin" "$WORK/victim.orig"
printf '# Disk DescriptorFile\nversion=1\nCID=fffffffe\nparentCID=ffffffff\ncreateType="twoGbMaxExtentFlat"\nRW 64 FLAT "%s" 0\n' \
  "$OUT/victim.bin" >"$WORK/disk.vmdk"
expect_refused disk.vmdk "glim2: disk.vmdk: refers to $OUT/victim.bin outside its folder"
cmp -s "$OUT/victim.bin" "$WORK/victim.orig" || fail "victim.bin changed"

# --- The same text in sector 0 of a raw image: raw sectors, written as such.
make_image "$WORK/guest.img"
python3 - "$WORK/guest.img" "$WORK/disk.vmdk" <<'EOP'
import sys
image = bytearray(open(sys.argv[1], "rb").read())
text = open(sys.argv[2], "rb").read()
image[:len(text)] = text
open(sys.argv[1], "wb").write(image)
EOP
cp "$WORK/guest.img" "$WORK/guest.orig"
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 '"$GLIM2" guest.img 2>errors'
wait_for "Сектор: 00000000"
expect_row 1 " из 00000040 ("
expect_row 3 " 0000: 23 20 44 69 - 73 6B 20 44"
keys F4
keys -l "77"
wait_for "*Сектор: 00000000"
write_sector 00000000
keys F10
[ "$(wait_exit)" = 0 ] || fail "exit code after the raw image"
# The one line after a write names its undo file.
[ "$(grep -vc '^glim2: undo: .*guest\.img\.undo, 1 record; glim2-undo puts them back$' "$WORK/errors")" = 0 ] ||
  fail "standard error after the raw image: $(cat "$WORK/errors")"
python3 - "$WORK/guest.img" "$WORK/guest.orig" <<'EOP' || fail "guest.img"
import sys
got, want = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read())
want[0] = 0x77
sys.exit(got != bytes(want))
EOP
cmp -s "$OUT/victim.bin" "$WORK/victim.orig" || fail "victim.bin changed through the raw image"

# --- A qcow2 over a backing file beside it: served, the backing file only read.
make_image "$WORK/base.raw"
qemu-img convert -f raw -O qcow2 "$WORK/base.raw" "$WORK/base.qcow2"
(cd "$WORK" && qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 top.qcow2)
cp "$WORK/base.qcow2" "$WORK/base.orig"
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2_recorded 80x25 "$WORK/screen.log" '"$GLIM2" top.qcow2'
wait_for "Сектор: 00000000"
go_to_sector 5 00000005
expect_row 3 " 0000: 05 05 05 05"
keys F4
keys -l "CAFE"
wait_for "*Сектор: 00000005"
write_sector 00000005
keys F10
[ "$(wait_exit)" = 0 ] || fail "exit code after the qcow2 over its backing file"
cmp -s "$WORK/base.qcow2" "$WORK/base.orig" || fail "the backing file was written"
qemu-img convert -f qcow2 -O raw "$WORK/top.qcow2" "$WORK/back.img"
python3 - "$WORK/back.img" "$WORK/base.raw" <<'EOP' || fail "top.qcow2 does not hold the write"
import sys
got, want = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read())
want[5 * 512:5 * 512 + 2] = b"\xca\xfe"
sys.exit(got != bytes(want))
EOP
# Named once, after the terminal has left the full screen.
wait_file "$WORK/screen.log" "glim2: top.qcow2: uses base.qcow2"
python3 - "$WORK/screen.log" <<'EOP' || fail "the end note: $(cat -v "$WORK/screen.log" | tail -c 300)"
import sys
log = open(sys.argv[1], "rb").read()
note = b"glim2: top.qcow2: uses base.qcow2"
sys.exit(not (log.count(note) == 1 and log.rfind(b"\x1b[?1049l") < log.find(note)))
EOP

# --- Backing files elsewhere, json: and nbd: are refused before any is opened.
qemu-img convert -f raw -O qcow2 "$WORK/base.raw" "$OUT/base.qcow2"
cp "$OUT/base.qcow2" "$WORK/outside.orig"
plant() {  # plant IMAGE BACKING FORMAT
  (cd "$WORK" && qemu-img create -q -f qcow2 "$1" 32K && qemu-img rebase -q -u -b "$2" -F "$3" "$1")
}
plant far.qcow2 "$OUT/base.qcow2" qcow2
expect_refused far.qcow2 "glim2: far.qcow2: refers to $OUT/base.qcow2 outside its folder"

# A FIFO whose writer waits to be let through by any reader, and a socket
# that writes down every connection in the order they came: "probe" for the
# test's own, which says all before it are written down.
mkfifo "$WORK/trap"
(exec 3>"$WORK/trap"; touch "$WORK/trap-opened") &
TRAP=$!
python3 - "$WORK/nbd.sock" "$WORK/connected" <<'EOP' &
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(4)
while True:
    c, _ = s.accept()
    c.settimeout(5)
    try:
        said = c.recv(5)
    except OSError:
        said = b""
    open(sys.argv[2], "a").write("probe\n" if said == b"probe" else "connection\n")
    c.close()
EOP
LISTENER=$!
trap 'kill $TRAP $LISTENER 2>/dev/null || true; rm -rf "$OUT"; cleanup' EXIT
for i in $(seq 1 "$WAIT_STEPS"); do [ -S "$WORK/nbd.sock" ] && break; sleep 0.05; done
# waiting_in_open: the FIFO's writer still sleeps in open(2), no reader came.
waiting_in_open() {
  [ "$(sed 's/.*) //' "/proc/$TRAP/stat" | cut -d' ' -f1)" = S ] && [ "$(cut -d' ' -f1 "/proc/$TRAP/syscall")" = 257 ]
}
for i in $(seq 1 "$WAIT_STEPS"); do waiting_in_open && break; sleep 0.05; done
waiting_in_open || fail "the FIFO's writer never reached open(2)"
json='json:{"driver":"file","filename":"'$WORK'/trap"}'
plant json.qcow2 "$json" raw
expect_refused json.qcow2 "glim2: json.qcow2: refers to $json, which is not a file name"
plant nbd.qcow2 "nbd:unix:$WORK/nbd.sock" raw
expect_refused nbd.qcow2 "glim2: nbd.qcow2: refers to nbd:unix:$WORK/nbd.sock, which is not a file name"
waiting_in_open && [ ! -e "$WORK/trap-opened" ] || fail "the json: backing's file was opened"
python3 -c 'import socket, sys; s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b"probe")' "$WORK/nbd.sock"
wait_file "$WORK/connected" probe
[ "$(cat "$WORK/connected")" = probe ] || fail "the nbd: backing's socket was connected to"

# GLIM2_IMAGE_FILES=any: the backing file elsewhere is used, and named.
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 'GLIM2_IMAGE_FILES=any "$GLIM2" -r far.qcow2 2>errors'
wait_for "Сектор: 00000000"
expect_row 3 " 0000: 00 01 02 03 - 04 05 06 07"
keys F10
[ "$(wait_exit)" = 0 ] || fail "exit code with GLIM2_IMAGE_FILES=any"
[ "$(cat "$WORK/errors")" = "glim2: far.qcow2: uses $OUT/base.qcow2" ] || fail "with any: $(cat "$WORK/errors")"
cmp -s "$OUT/base.qcow2" "$WORK/outside.orig" || fail "the backing file elsewhere was written"

# --- A backing name of terminal controls: escaped on the terminal.
plant controls.qcow2 $'\e]0;pwned\a\e[2Jbase.qcow2' qcow2
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status" "$WORK/controls.log"
start_glim2_recorded 120x25 "$WORK/controls.log" '"$GLIM2" controls.qcow2'
[ "$(wait_exit)" = 1 ] || fail "exit code for the backing name of controls"
wait_for 'glim2: controls.qcow2: refers to \x1b]0;pwned\x07\x1b[2Jbase.qcow2: No such file or directory'
# The recording reaches its file after the screen shows it.
wait_file "$WORK/controls.log" '\x1b]0;pwned\x07'
python3 - "$WORK/controls.log" <<'EOP' || fail "controls reached the terminal: $(cat -v "$WORK/controls.log")"
import sys
log = open(sys.argv[1], "rb").read()
sys.exit(b"\x1b]0;" in log or b"\x1b[2J" in log or b"\\x1b]0;pwned\\x07" not in log)
EOP

# write_77: 77h over the first byte of sector 0, written with Shift-F2.
write_77() {
  keys F4
  keys -l "77"
  wait_for "*Сектор: 00000000"
  write_sector 00000000
}

# --- The image replaced between glim2's check and qemu-nbd's start: a helper
# renames an image whose data file is a root-only host file over it on an
# event of glim2's reading it (after the first read, or after the first or
# the second close). Whenever the swap comes, the host file stays as it was
# and the write lands in the image that was checked.
qemu-img create -q -f qcow2 -o data_file="$OUT/host.bin" "$OUT/evil.qcow2" 32K
head -c 32768 /dev/urandom >"$OUT/host.bin"  # once qemu-img has cleared it
chmod 0600 "$OUT/host.bin"
cp "$OUT/host.bin" "$WORK/host.orig"
SWAPPER=
trap 'kill $TRAP $LISTENER $SWAPPER 2>/dev/null || true; rm -rf "$OUT"; cleanup' EXIT
for trigger in access:1 close:1 close:2; do
  qemu-img convert -f raw -O qcow2 "$WORK/base.raw" "$WORK/guest.qcow2"
  ln -f "$WORK/guest.qcow2" "$WORK/checked.qcow2"
  cp "$OUT/evil.qcow2" "$WORK/swap.qcow2"
  rm -f "$WORK/swapper.ready" "$WORK/swapped"
  python3 - "$WORK" guest.qcow2 swap.qcow2 "$trigger" <<'EOP' &
import ctypes, os, struct, sys
folder, name, evil, trigger = sys.argv[1:]
kind, count = trigger.split(":")
IN_ACCESS, IN_CLOSE_NOWRITE = 0x1, 0x10
mask = IN_ACCESS if kind == "access" else IN_CLOSE_NOWRITE
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), mask) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
open(os.path.join(folder, "swapper.ready"), "w").close()
seen = 0
while seen < int(count):
    events = os.read(fd, 65536)
    at = 0
    while at < len(events) and seen < int(count):
        _, _, _, length = struct.unpack_from("iIII", events, at)
        if events[at + 16:at + 16 + length].rstrip(b"\0") == name.encode():
            seen += 1
        at += 16 + length
os.rename(os.path.join(folder, evil), os.path.join(folder, name))
open(os.path.join(folder, "swapped"), "w").close()
EOP
  SWAPPER=$!
  for i in $(seq 1 200); do [ -e "$WORK/swapper.ready" ] && break; sleep 0.05; done
  [ -e "$WORK/swapper.ready" ] || fail "the helper that swaps the image did not start"
  start_glim2_fresh 80x25 'glim2_ guest.qcow2 2>errors'
  wait_for "Сектор: 00000000"
  write_77
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "swap on $trigger: exit code"
  kill $SWAPPER 2>/dev/null || true
  wait $SWAPPER 2>/dev/null || true
  SWAPPER=
  cmp -s "$OUT/host.bin" "$WORK/host.orig" || fail "swap on $trigger: the host file was written"
  qemu-img convert -f qcow2 -O raw "$WORK/checked.qcow2" "$WORK/checked.raw"
  [ "$(head -c 1 "$WORK/checked.raw" | od -An -tx1 | tr -d ' ')" = 77 ] ||
    fail "swap on $trigger: the checked image does not hold the write"
  rm -f "$WORK/guest.qcow2" "$WORK/guest.qcow2.undo" "$WORK/swap.qcow2"
done

# --- A raw disk whose guest wrote into its sector 0 a qcow2 header that names
# its sibling as data file: refused without --format, raw bytes with
# --format raw (the sibling untouched), a qcow2 with --format qcow2, whose
# format the prompt row names until the first key.
(cd "$WORK" && qemu-img create -q -f qcow2 -o data_file=sibling.img,data_file_raw=on rawguest.img 32K)
make_image "$WORK/sibling.img"  # once qemu-img has cleared it
cp "$WORK/sibling.img" "$WORK/sibling.orig"
cp "$WORK/rawguest.img" "$WORK/rawguest.orig"
expect_refused rawguest.img \
  "glim2: rawguest.img: holds a qcow2 header that names sibling.img; open it with --format raw or --format qcow2"
start_glim2_fresh 80x25 'glim2_ --format raw rawguest.img 2>errors'
wait_for "Сектор: 00000000"
expect_row 3 " 0000: 51 46 49 FB - 00 00 00 03"
expect_row 24 " F1-Помощь"
write_77
keys F10
[ "$(wait_exit)" = 0 ] || fail "exit code with --format raw"
cmp -s "$WORK/sibling.img" "$WORK/sibling.orig" || fail "the sibling was written through the raw image"
python3 - "$WORK/rawguest.img" "$WORK/rawguest.orig" <<'EOP' || fail "rawguest.img as raw bytes"
import sys
got, want = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read())
want[0] = 0x77
sys.exit(got != bytes(want))
EOP
cp "$WORK/rawguest.orig" "$WORK/rawguest.img"
for run in "-f qcow2:Формат образа: qcow2" "-r --format qcow2:Формат образа: qcow2. Диск открыт только для чтения"; do
  options=${run%%:*}
  start_glim2_fresh 80x25 "glim2_ $options rawguest.img 2>errors"
  wait_for "Сектор: 00000000"
  wait_row 24 " ${run#*:}"
  expect_row 3 " 0000: 00 01 02 03 - 04 05 06 07"  # the sibling's sector 0
  keys Right
  wait_row 24 " F1-Помощь"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "exit code with $options"
  [ "$(cat "$WORK/errors")" = "glim2: rawguest.img: uses sibling.img" ] || fail "with $options: $(cat "$WORK/errors")"
done

# --- A flat extent whose guest wrote descriptor text into its sector 0: raw
# sectors, as its name says VMDK but it holds more than text; with
# --format vmdk the descriptor is read, and its extent elsewhere refused.
cp "$WORK/guest.orig" "$WORK/guest-flat.vmdk"
start_glim2_fresh 80x25 'glim2_ guest-flat.vmdk 2>errors'
wait_for "Сектор: 00000000"
expect_row 3 " 0000: 23 20 44 69 - 73 6B 20 44"
expect_row 24 " F1-Помощь"
keys F10
[ "$(wait_exit)" = 0 ] || fail "exit code for the flat extent"
start_glim2_fresh 80x25 'glim2_ --format vmdk guest-flat.vmdk 2>errors'
[ "$(wait_exit)" = 1 ] || fail "--format vmdk: exit code $(cat "$WORK/status")"
[ "$(cat "$WORK/errors")" = "glim2: guest-flat.vmdk: refers to $OUT/victim.bin outside its folder" ] ||
  fail "--format vmdk: standard error was: $(cat "$WORK/errors")"
cmp -s "$OUT/victim.bin" "$WORK/victim.orig" || fail "victim.bin changed through the flat extent"

# --- An image that another user left in a folder everyone may write (the
# sticky bit set, as on /tmp), naming a file in root's private folder there.
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null; then
  echo "an image of another user: not tried, useradd needs root" >&2
else
  OTHER=glim2e$$
  SHARED=$(mktemp -d)
  trap 'kill $TRAP $LISTENER 2>/dev/null || true; userdel "$OTHER" 2>/dev/null || true; rm -rf "$OUT" "$SHARED"; cleanup' EXIT
  useradd -M -N -s /usr/sbin/nologin "$OTHER"
  chmod 1777 "$SHARED"
  mkdir -m 0700 "$SHARED/rootsub"
  qemu-img create -q -f qcow2 -o data_file="$SHARED/rootsub/private.txt" "$SHARED/evil.qcow2" 32K
  echo secret >"$SHARED/rootsub/private.txt"
  chmod 0600 "$SHARED/rootsub/private.txt"
  chown "$OTHER" "$SHARED/evil.qcow2"
  expect_refused "$SHARED/evil.qcow2" \
    "glim2: $SHARED/evil.qcow2: refers to $SHARED/rootsub/private.txt in $SHARED, which others may write"
  [ "$(cat "$SHARED/rootsub/private.txt")" = secret ] || fail "the private file changed"
fi
echo "images that name other files: ok"
