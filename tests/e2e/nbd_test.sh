# Drives reached through NBD, in a real terminal: an export of nbdkit on a
# unix socket (the sector screen, Shift-F2, Alt-F2, Ctrl-F2 and a search,
# then the served file compared byte for byte), a qcow2 image that qemu-nbd
# serves, a socket with no server behind it at start-up, and a server killed
# while glim2 runs.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in nbdkit qemu-img qemu-nbd python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: NBD terminal tests skipped" >&2; exit 77; }
done

SERVER_PID=
stop_server() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  SERVER_PID=
}
trap 'stop_server; cleanup' EXIT

# serve FILE: nbdkit's file plugin on $WORK/nbd.sock, until stop_server.
serve() {
  rm -f "$WORK/nbd.sock"
  nbdkit -U "$WORK/nbd.sock" -f --exit-with-parent file "$1" 2>>"$WORK/nbdkit.log" &
  SERVER_PID=$!
  local i
  for i in $(seq 1 200); do [ -S "$WORK/nbd.sock" ] && return 0; sleep 0.05; done
  echo "FAIL: nbdkit did not start" >&2
  exit 1
}
URI='nbd+unix:///?socket=nbd.sock'

# expect_image IMAGE ORIGINAL CHANGES: IMAGE equals ORIGINAL except for the
# changes, a Python expression over `want` (a bytearray of ORIGINAL).
expect_image() {
  python3 - "$1" "$2" "$3" <<'EOP'
import sys
got = open(sys.argv[1], "rb").read()
want = bytearray(open(sys.argv[2], "rb").read())
exec(sys.argv[3])
if got != bytes(want):
    diff = [i for i in range(min(len(got), len(want))) if got[i] != want[i]]
    sys.exit(f"FAIL: {sys.argv[1]} differs at {diff[:8]} (sizes {len(got)}, {len(want)})")
EOP
}

# --- An export of nbdkit: view, write back, save, load, search.
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
serve "$WORK/disk.img"
start_glim2 80x25 "GLIM2_DRIVE_80='$URI' \"\$GLIM2\""
wait_for "Сектор: 00000000"
expect_row 1 " из 00000040 ("
expect_row 3 " 0000: 00 01 02 03 - 04 05 06 07"

keys C-PageDown F4 Tab
wait_for "Сектор: 00000001"
keys -l "иСбш"
wait_for "*Сектор: 00000001"
write_sector 00000001

# Alt-F2: sectors 10h to 12h into a file.
keys F5
wait_for "Перейти на сектор:"
keys -l '$10'
keys Enter
wait_for "Сектор: 00000010"
keys M-F2
wait_for "Сохранить в файл ["
keys -l three.sec
keys Enter
wait_for "Введите кол-во секторов:"
keys -l 3
keys Enter
wait_for "Сектор: 00000012"

# Ctrl-F2: the file back at sector 20h; its last record stays for Shift-F2.
keys F5
wait_for "Перейти на сектор:"
keys -l '$20'
keys Enter
wait_for "Сектор: 00000020"
keys C-F2
wait_for "Считать из файла [three.sec]:"
keys Enter
wait_for "Считать все? [Y]:"
keys y
wait_for "*Сектор: 00000022"
write_sector 00000022

# A search for the bytes of sector 2Ah.
keys F7
wait_for "Строка для поиска"
keys -l '!2A 2A 2A 2A'
keys Enter
wait_for "Сектор: 0000002A"
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code after the export session" >&2; exit 1; }
stop_server
expect_image "$WORK/disk.img" "$WORK/original.img" '
want[512:516] = bytes([0xA8, 0x91, 0xA1, 0xE8])
want[0x20 * 512:0x23 * 512] = want[0x10 * 512:0x13 * 512]'
expect_image "$WORK/three.sec" "$WORK/original.img" 'want[:] = want[0x10 * 512:0x13 * 512]'

# --- A qcow2 image: the raw image's sectors, and a write that qemu-img sees.
make_image "$WORK/raw.img"
qemu-img convert -f raw -O qcow2 "$WORK/raw.img" "$WORK/vm.qcow2"
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 'GLIM2_DRIVE_80=vm.qcow2 "$GLIM2"'
wait_for "Сектор: 00000000"
expect_row 1 " из 00000040 ("
expect_row 3 " 0000: 00 01 02 03 - 04 05 06 07"
keys F5
wait_for "Перейти на сектор:"
keys -l 5
keys Enter
wait_for "Сектор: 00000005"
expect_row 3 " 0000: 05 05 05 05"
keys F4
keys -l 'CAFE'
wait_for "*Сектор: 00000005"
write_sector 00000005
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code after the qcow2 session" >&2; exit 1; }
qemu-img check -q "$WORK/vm.qcow2" || { echo "FAIL: qemu-img check" >&2; exit 1; }
qemu-img convert -f qcow2 -O raw "$WORK/vm.qcow2" "$WORK/back.img"
expect_image "$WORK/back.img" "$WORK/raw.img" 'want[5 * 512:5 * 512 + 2] = bytes([0xCA, 0xFE])'

# --- No server at the socket: the message, one line on standard error, exit 1.
tmux_ kill-server 2>/dev/null || true
rm -f "$WORK/status"
start_glim2 80x25 "GLIM2_DRIVE_80='nbd+unix:///?socket=nobody.sock' \"\$GLIM2\" 2>errors"
[ "$(wait_exit)" = 1 ] || { echo "FAIL: exit code for an unreachable server" >&2; exit 1; }
wait_for "Устройство не поддерживает расширенный доступ"
[ "$(wc -l <"$WORK/errors")" = 1 ] && grep -q "^glim2: nbd+unix:///?socket=nobody.sock: .*No such file" "$WORK/errors" ||
  { echo "FAIL: standard error was: $(cat "$WORK/errors")" >&2; exit 1; }

# --- The server killed while glim2 runs: no hang, F10 ends, the terminal is back.
cp "$WORK/original.img" "$WORK/disk.img"
serve "$WORK/disk.img"
start_glim2_fresh 80x25 "GLIM2_DRIVE_80='$URI' glim2_"
wait_for "Сектор: 00000000"
kill -KILL "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null || true
SERVER_PID=
keys C-PageDown
wait_for "Сектор: 00000001"
expect_row 3 " 0000: 00 00 00 00 - 00 00 00 00"
keys F4
keys -l 77
keys S-F2
wait_for "Действительно сохранить изменения? [Y]:"
keys y
wait_for "Отменить запись? [N]:"
keys n
# The write fails: the edit stays pending.
wait_for "*Сектор: 00000001"
expect_row 3 " 0000: 77 00 00 00"
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code after the server was killed" >&2; exit 1; }
expect_same_terminal "server killed"
expect_image "$WORK/disk.img" "$WORK/original.img" ''
echo "NBD drives in a terminal: ok"
