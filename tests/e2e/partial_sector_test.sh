# Files that are not whole sectors, in a real terminal: the partial last
# sector is counted in the title and shown with zeros past the end of the
# file; edited and written back, only its bytes inside the file change and
# the file keeps its size. An empty file does not open.
. "$(dirname "$0")/terminal_lib.sh" "$1"

fail() {
  echo "FAIL: $*" >&2
  screen_text >&2
  exit 1
}

# Byte i of the file is i mod 251 + 1: no zero, so the zeros past its end show.
for bytes in 100 513 1000; do
  python3 -c 'import sys; n = int(sys.argv[2]); open(sys.argv[1], "wb").write(bytes(i % 251 + 1 for i in range(n)))' \
    "$WORK/part-$bytes.img" "$bytes"
  sectors=$(( (bytes + 511) / 512 ))
  last=$(( sectors - 1 ))
  start_glim2_fresh 80x25 "\"\$GLIM2\" part-$bytes.img"
  wait_for " Сектор: 00000000 из $(printf '%08X' "$sectors")"
  go_to_sector "$last" "$(printf '%08X' "$last")"
  # The dump row of the sector's last bytes inside the file, and the next one.
  inside=$(( bytes - last * 512 ))
  python3 - "$WORK/part-$bytes.img" "$last" "$inside" >"$WORK/expected-rows" <<'EOP'
import sys
data, last, inside = open(sys.argv[1], "rb").read(), int(sys.argv[2]), int(sys.argv[3])
sector = data[last * 512:] + bytes(512 - inside)
row = (inside - 1) // 16 * 16
for offset in (row, row + 16):
    if offset < 320:
        quads = [" ".join("%02X" % b for b in sector[offset + q:offset + q + 4]) for q in range(0, 16, 4)]
        print("%04X: %s" % (offset, " - ".join(quads)))
EOP
  screen=$(screen_text)
  while read -r hex; do
    [[ "$screen" == *"$hex"* ]] || fail "$bytes bytes: no dump row '$hex'"
  done <"$WORK/expected-rows"
  keys F4 a b
  wait_for "*Сектор: $(printf '%08X' "$last")"
  write_sector "$(printf '%08X' "$last")"
  keys F10
  [ "$(wait_exit)" = 0 ] || fail "$bytes bytes: exit code"
  python3 - "$WORK/part-$bytes.img" "$bytes" "$last" <<'EOP' || fail "$bytes bytes: the file is not what the write should leave"
import sys
path, n, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
expected = bytearray(i % 251 + 1 for i in range(n))
expected[last * 512] = 0xAB
sys.exit(0 if open(path, "rb").read() == bytes(expected) else 1)
EOP
done

: >"$WORK/empty.img"
start_glim2_fresh 80x25 '"$GLIM2" empty.img 2>errors'
[ "$(wait_exit)" = 1 ] || fail "empty file: exit code"
wait_for "Устройство не поддерживает расширенный доступ"
[ "$(cat "$WORK/errors")" = "glim2: empty.img: empty (0 bytes)" ] || fail "empty file: standard error is '$(cat "$WORK/errors")'"
[ ! -s "$WORK/empty.img" ] || fail "the empty file grew"
echo "partial sectors: ok"
