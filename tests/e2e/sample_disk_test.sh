# The real binary on the sample disk, as a new user meets it: the partition
# table, a boot sector and a directory reached by Enter alone, a Russian text
# found by the search, and Ctrl-C ending with 255 and the terminal restored.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in sfdisk mkfs.fat mcopy mkntfs iconv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: sample disk test skipped" >&2; exit 77; }
done
"$GLIM2_SOURCE_DIR/scripts/make-sample-disk" "$WORK/sample.img" >/dev/null
sectors=$(( $(stat -c %s "$WORK/sample.img") / 512 ))
size_hex=$(printf '%08X' "$sectors")
read -r _ fat16_start _ _ < <(grep '^fat16 ' "$WORK/sample.img.layout")

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=sample.img glim2_'
wait_for " Сектор: 00000000 из $size_hex"
keys F9 1
wait_for "M─A─S─T─E─R"
expect_row 6 "Код системы: 04 FAT16"
expect_row 10 "Отн.номер нач.сектора: $fat16_start / \$$(printf '%08X' "$fat16_start")"
keys Enter                      # into the partition: its boot sector view opens by itself
wait_for "FAT12/16"
wait_for "Файловая система: \"FAT16   \""
keys Enter                      # past the FATs: the root directory
wait_for "Адрес 0000:"
keys F9 4
wait_for "О─Г─Л─А─В─Л─Е─Н─И─Е"
wait_for '"ПРИВЕТ  .TXT"'
keys Escape                     # alone: Esc and a key at once would be its Alt form
wait_for "F1-Помощь"
keys F7
wait_for "Строка для поиска"
keys -l "ПРИВЕТ"
keys Enter
wait_row 1 "DOS"
screen_text | grep -qi "привет" || { echo "FAIL: the search did not show the text" >&2; screen_text >&2; exit 1; }
keys C-c
code=$(wait_exit)
[ "$code" = 255 ] || { echo "FAIL: Ctrl-C gave exit code $code" >&2; exit 1; }
expect_same_terminal "Ctrl-C on the sample disk"
wait_for "^C"
echo "sample disk: ok"
