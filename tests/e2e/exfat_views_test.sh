# The real binary on a partitioned disk with an exFAT volume, as a user with a
# memory card meets it: Enter on the partition opens its exFAT boot sector,
# Enter there the root directory as exFAT entry sets, Ctrl-Enter the FAT, and
# F9 3 the FAT's entries, where Ctrl-Enter on an end of chain rings the bell.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in sfdisk mkfs.exfat dump.exfat truncate dd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: exFAT terminal test skipped" >&2; exit 77; }
done
cd "$WORK"
truncate -s 40M disk.img
printf 'label: dos\nstart=2048, type=7\n' | sfdisk -q disk.img
start=$(sfdisk --dump disk.img | sed -n 's/.*start= *\([0-9]*\),.*/\1/p')
sectors=$(sfdisk --dump disk.img | sed -n 's/.*size= *\([0-9]*\),.*/\1/p')
truncate -s $((sectors * 512)) part.img
mkfs.exfat -L CARD part.img >/dev/null
dd if=part.img of=disk.img bs=512 seek="$start" conv=notrunc status=none
dump=$(dump.exfat part.img)
field() { printf '%s\n' "$dump" | sed -n "s/^$1:[[:space:]]*//p" | head -n 1; }
fat_offset=$(field 'FAT Offset(sector offset)')
heap=$(field 'Cluster Heap Offset (sector offset)')
bitmap=$(field 'Bitmap start cluster')
shift_bits=$(field 'Sector per Cluster bits')

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for " Сектор: 00000000"
keys F9 1
wait_for "Код системы: 07 NTFS"
keys Enter                      # the exFAT boot sector opens by itself
wait_for "─exFAT─"
wait_for "Смещение FAT: $fat_offset"
wait_for "Смещение области кластеров: $heap"
wait_for "Контрольная сумма: "
wait_for "(верна)"
keys Enter                      # the root directory's cluster
root=$(( start + heap + ($(field 'Root Cluster (cluster offset)') - 2) * (1 << shift_bits) ))
wait_for " Сектор: $(printf '%08X' "$root")"
keys F9 4
wait_for "О─Г─Л─А─В─Л─Е─Н─И─Е───exFAT"
wait_row 4 "<Метка: CARD>"
wait_row 5 "<Битовая карта>"
expect_row 5 "$bitmap"
keys Escape
wait_for "F1-Помощь"
keys F5
wait_for "Перейти на сектор:"
keys -l "$((start + fat_offset))"
keys Enter
wait_for " Сектор: $(printf '%08X' $((start + fat_offset)))"
keys F9 3
wait_for "─exFAT─"
wait_row 3 "Кластер  Значение  Означает"
wait_row 4 "0  FFFFFFF8  зарезервирован"
for _ in $(seq 1 "$bitmap"); do keys Down; done
wait_row $((4 + bitmap)) ">"
expect_row $((4 + bitmap)) "FFFFFFFF  конец цепочки"
keys C-j                        # Ctrl-Enter at the end of the chain: the bell, and the view stays
wait_row $((4 + bitmap)) ">"
keys Enter                      # the bitmap's first sector
wait_for " Сектор: $(printf '%08X' $((start + heap + (bitmap - 2) * (1 << shift_bits))))"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
expect_same_terminal "F10 after the exFAT views"
echo "exFAT views: ok"
