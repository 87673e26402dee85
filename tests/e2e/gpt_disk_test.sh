# The real binary on a 3 TiB sparse image partitioned with GPT by sfdisk, as
# a new user meets it: the protective entry, the GPT view, a FAT32 volume
# past 2^32 sectors and its root directory reached by Enter alone, and the
# last sector by F5.
. "$(dirname "$0")/terminal_lib.sh" "$1"
for tool in sfdisk mkfs.fat mcopy truncate dd; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: GPT disk test skipped" >&2; exit 77; }
done
cd "$WORK"
fat_start=4294969344   # 2^32 + 2048
truncate -s 3T disk.img
printf 'label: gpt\nstart=2048, size=65536, type=uefi, name="EFI"\nstart=%s, size=1048576, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7, name="Данные"\n' \
  "$fat_start" | sfdisk -q disk.img
truncate -s 512M fat.img
mkfs.fat -F 32 -s 8 -n WIDE fat.img >/dev/null
printf 'hello\n' >hello.txt
mcopy -i fat.img hello.txt ::HELLO.TXT
dd if=fat.img of=disk.img bs=512 seek="$fat_start" conv=notrunc,sparse status=none
rm fat.img

start_glim2_fresh 80x25 'GLIM2_DRIVE_80=disk.img glim2_'
wait_for " Сектор: 000000000 из 180000000 (3221'225.47Мб)"
keys F9 1
wait_for "Код системы: EE GPT"
expect_row 11 "Отн.размер: 4294967295 / \$FFFFFFFF (2147'483.65Мб)"
keys Enter                      # the protective entry: the GPT header opens its view by itself
wait_for "G─P─T───H─E─A─D─E─R"
expect_row 1 " Сектор: 000000001 из 180000000"
wait_for "верна"
expect_row 17 "MS basic data"
expect_row 25 "Имя: EFI"
keys Down
wait_for "Имя: Данные"
keys Enter                      # into the FAT32 volume past 2^32: its boot sector view
wait_for "FAT32"
expect_row 1 " Сектор: 100000800 из 180000000"
keys Enter                      # past the FATs: the root directory
wait_for "Адрес 0000:"
keys F9 4
wait_for '"HELLO   .TXT"'
keys Escape
wait_for "F1-Помощь"
keys F5
wait_for "Перейти на сектор:"
keys 6442450943 Enter
wait_row 1 " Сектор: 17FFFFFFF из 180000000"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
expect_same_terminal "F10 on the GPT disk"
echo "GPT disk: ok"
