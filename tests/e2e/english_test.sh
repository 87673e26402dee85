# The real binary in English on the sample disk, screen by screen against
# the screens stored in tests/e2e/english/: the sector screen, the F9 menu,
# the partition table, the FAT16 boot sector, its FAT and root directory,
# the NTFS boot sector, $MFT's record and the root folder's index node
# (mkntfs -T made them without times), a write's two questions, a search, a sector saved
# to a file, the folder view and a file saved out of it. --lang en must win
# over GLIM2_LANG=ru. GLIM2_WRITE_SCREENS=1 writes the screens instead of
# comparing them (read each one before it is kept).
. "$(dirname "$0")/terminal_lib.sh" "$1"
. "$(dirname "$0")/english_lib.sh"
for tool in sfdisk mkfs.fat mcopy mkntfs iconv; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool missing: English screens test skipped" >&2; exit 77; }
done
"$GLIM2_SOURCE_DIR/scripts/make-sample-disk" "$WORK/sample.img" >/dev/null
read -r _ fat16_start _ _ < <(grep '^fat16 ' "$WORK/sample.img.layout")
read -r _ ntfs_start _ _ < <(grep '^ntfs ' "$WORK/sample.img.layout")

start_glim2_fresh 80x25 "GLIM2_LANG=ru GLIM2_DRIVE_80=sample.img glim2_ --lang en"
wait_for " Sector: 00000000 of"
expect_screen sector
keys F9
wait_for "1-As MBR"
expect_screen view-menu
keys 1
wait_for "M─A─S─T─E─R"
expect_screen mbr
keys Enter                      # into the FAT16 partition: its boot sector view
wait_for 'File system: "FAT16   "'
expect_screen fat16-boot-sector
keys C-j                        # Ctrl-Enter: to the first FAT
wait_for "Addr. 0000:"
keys F9 3
wait_for "Meaning"
expect_screen fat
keys Escape
wait_for "F10-"
keys F5
wait_for "Go to sector:"
keys -l "$fat16_start"
keys Enter F9 2
wait_for 'File system: "FAT16   "'
keys Enter                      # past the FATs: the root directory
wait_for "Addr. 0000:"
keys F9 4
wait_for '"FOX     .TXT"'
expect_screen directory
keys Escape
wait_for "F10-"

keys F5
wait_for "Go to sector:"
keys -l "$ntfs_start"
keys Enter F9 2
wait_for '"NTFS    "'
# mkntfs picks the serial number anew on every run.
expect_screen ntfs-boot-sector 's/\(Serial number: \).*/\1(masked)/'
keys Enter                      # to $MFT's own record
wait_for "M─F─T───R─E─C─O─R─D"
expect_screen mft-record
keys S-F5
wait_for "Go to MFT record:"
keys 5 Enter                    # the root folder, and its index
wait_for "Record number: 5"
keys Down Down Down Down Enter
wait_for "I─N─D─E─X───N─O─D─E"
expect_screen ntfs-index
keys Escape
wait_for "F10-"

# A write's two questions, on the gap after the partition table.
keys F5
wait_for "Go to sector:"
keys -l 1
keys Enter
wait_for " Sector: 00000001 of"
keys F4 4 1
keys S-F2
wait_for "[Y]:"
expect_screen write-question
keys y
wait_for "[N]:"
expect_screen write-confirmation
keys n
wait_for "F10-"
[ "$(od -An -tx1 -j 512 -N1 "$WORK/sample.img" | tr -d ' ')" = 41 ] || {
  echo "FAIL: the sector was not written" >&2
  exit 1
}
keys F4                         # back to viewing
wait_for "F10-"

keys F7
wait_for "Search for:"
keys -l "quick brown"
keys Enter
wait_for "The quick brown"
expect_screen search

keys F2
wait_for ".sec]:"
keys Enter
wait_for "F10-"
sector_file=$(ls "$WORK"/*.sec)
[ -s "$sector_file" ] || { echo "FAIL: no sector file" >&2; exit 1; }
expect_screen sector-file-saved

keys F5
wait_for "Go to sector:"
keys -l "$fat16_start"
keys Enter F6
wait_for "Path: /"
expect_screen folder
keys Down Down Down F2
wait_for "Save file to ["
expect_screen file-save-question
keys Enter
wait_for "Saved "
expect_screen file-saved
keys Escape
wait_for "F10-"
keys F10
code=$(wait_exit)
[ "$code" = 0 ] || { echo "FAIL: F10 gave exit code $code" >&2; exit 1; }
echo "English screens: ok"
