# Keys by name in a real terminal: function and cursor keys with their
# modifiers, the documented alternatives, and the glyphs of the control codes.
. "$(dirname "$0")/terminal_lib.sh" "$1"
make_image "$WORK/disk.img"
cp "$WORK/disk.img" "$WORK/original.img"
start_glim2 80x25 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
wait_for "Сектор: 00000000"

# Sector 0 holds 00h-1Fh: the character column shows their pictures; no
# control code reached the terminal (nothing moved, nothing scrolled).
expect_row 3 " 0000: 00 01 02 03 - 04 05 06 07 - 08 09 0A 0B - 0C 0D 0E 0F    ☺☻♥♦♣♠....♂♀.♫☼"  # 7, 8, 9, 10, 13 are shown as dots
expect_row 4 " 0010: 10 11 12 13 - 14 15 16 17 - 18 19 1A 1B - 1C 1D 1E 1F   ►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
expect_row 22 " 0130: 10 11 12 13"
expect_row 24 " F1-Помощь"

# step KEYS... -- ROW TEXT: press the keys, wait until row ROW shows TEXT.
step() {
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  keys "${args[@]}"
  local i
  for i in $(seq 1 200); do
    [[ "$(row "$2")" == *"$3"* ]] && return 0
    sleep 0.05
  done
  expect_row "$2" "$3"
}

step C-PageDown -- 1 "Сектор: 00000001"
step C-k PageDown -- 1 "Сектор: 00000002"      # Ctrl-K, then PgDn: Ctrl-PgDn
step C-PageUp -- 1 "Сектор: 00000001"
step C-k PageUp -- 1 "Сектор: 00000000"

step F1 -- 24 " SHFT: F2-Сохр.измен."
step M-1 -- 24 " CTRL: F2-Считать из файла"    # Alt-1 (Esc 1): F1
step C-f 1 -- 24 " ALT:  F2-Сохр.в файл неск.секторов"   # Ctrl-F, then 1: F1
step F1 -- 24 " F1-Помощь"

step F8 -- 1 "Win"
step M-8 -- 1 "Uni"
step C-f 8 -- 1 "UTF"
step F8 -- 1 "DOS"

step M-F9 -- 24 "Введите число:"
keys 255 Enter
wait_for "Dec / Hex = 255 / \$000000FF"
keys Enter
step C-o 9 -- 24 "Введите число:"             # Ctrl-O, then 9: Alt-F9
keys '$10' Enter
wait_for "Dec / Hex = 16 / \$00000010"
step Escape -- 24 " F1-Помощь"             # a lone Esc, after the short wait
step F5 -- 24 "Перейти на сектор:"
keys 3 Enter
wait_for "Сектор: 00000003"
step BSpace -- 1 "Сектор: 00000000"              # Backspace: back in the history

# Editing: Ctrl-arrows move by four bytes, also through Ctrl-K.
step F4 -- 1 "Адрес 0000"
step C-Right -- 1 "Адрес 0004"
step C-k Right -- 1 "Адрес 0008"
step C-Left -- 1 "Адрес 0004"
step C-k Left -- 1 "Адрес 0000"
step Down Down Right Right -- 1 "Адрес 0021"
step Home -- 1 "Адрес 0000"
step End -- 1 "Адрес 013F"
step PageDown -- 1 "Адрес 00C0"
step Up -- 1 "Адрес 00B0"
step PageUp -- 1 "Адрес 0000"
step F4 -- 24 " F1-Помощь"

# F3 and Ctrl-K 3 (Ctrl-F3) paste the sector onto itself: modified. Shift-F2
# asks before writing; "n" (and Ctrl-S 2 with Esc) write nothing.
keys F3
step C-k 3 -- 1 "*Сектор: 00000000"
step S-F2 -- 24 "Действительно сохранить изменения? [Y]:"
keys n
step C-s 2 -- 24 "Действительно сохранить изменения? [Y]:"
step Escape -- 24 " F1-Помощь"
step F1 -- 24 " SHFT:"

keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: F10 did not end with 0" >&2; exit 1; }
cmp "$WORK/disk.img" "$WORK/original.img" || { echo "FAIL: the image changed" >&2; exit 1; }
echo "terminal keys: ok"
