# A read the drive fails, in a real terminal: an NBD export behind nbdkit's
# error filter, whose reads fail while a switch file exists. Ctrl-PgDn onto
# a sector that cannot be read rings the bell once and shows "Ошибка чтения
# сектора" on the prompt row until the next key; the sector shows zeros.
. "$(dirname "$0")/terminal_lib.sh" "$1"
command -v nbdkit >/dev/null 2>&1 || { echo "nbdkit missing: read error test skipped" >&2; exit 77; }

SERVER_PID=
trap '[ -z "$SERVER_PID" ] || kill "$SERVER_PID" 2>/dev/null || true; cleanup' EXIT

fail() {
  echo "FAIL: $*" >&2
  screen_text >&2
  exit 1
}

make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
nbdkit -U "$WORK/nbd.sock" -f --exit-with-parent --filter=error file "$WORK/disk.img" \
  error-pread=EIO error-pread-rate=100% error-pread-file="$WORK/fail-reads" 2>>"$WORK/nbdkit.log" &
SERVER_PID=$!
for _ in $(seq 1 200); do [ -S "$WORK/nbd.sock" ] && break; sleep 0.05; done
[ -S "$WORK/nbd.sock" ] || fail "nbdkit did not start"

start_glim2_recorded 80x25 "$WORK/out.bin" "\"\$GLIM2\" 'nbd+unix:///?socket=nbd.sock'"
wait_for " Сектор: 00000000"
expect_row 3 " 0000: 00 01 02 03 - 04 05 06 07"
touch "$WORK/fail-reads"
keys C-PageDown
wait_row 24 "Ошибка чтения сектора"
expect_row 1 " Сектор: 00000001"
expect_row 3 " 0000: 00 00 00 00 - 00 00 00 00"
expect_bells "$WORK/out.bin" "the failed read" 1

# The next key takes the notice away; a read that works again shows the sector.
rm "$WORK/fail-reads"
keys C-PageDown
wait_for " Сектор: 00000002"
wait_row 24 "F1-Помощь"
expect_row 3 " 0000: 02 02 02 02 - 02 02 02 02"
expect_bells "$WORK/out.bin" "the read that works" 0
keys F10
[ "$(wait_exit)" = 0 ] || fail "exit code"
cmp -s "$WORK/disk.img" "$WORK/original.img" || fail "the export changed"
echo "read error: ok"
