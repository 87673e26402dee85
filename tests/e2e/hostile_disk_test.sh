# A disk whose sectors are full of terminal controls (clear screen, reset,
# window title, clipboard write, cursor moves, bell, status requests, C1
# controls as raw bytes and as UTF-8, broken UTF-8) is shown on the sector
# screen in every encoding and in every view: the terminal shows glyphs in an
# intact layout, its title, paste buffers and bell stay untouched, and the
# program writes no sequence but the few its presenter uses.
. "$(dirname "$0")/terminal_lib.sh" "$1"

# Sector 0 looks like an MBR, 1 like a FAT boot sector with controls in its
# texts, 2 like a directory with them in its names, 3 holds every byte twice;
# sector 63 is blank, the reference for the views' layout.
python3 - "$WORK/disk.img" "$WORK/payload" <<'EOP'
import sys
E = b"\x1b"
payload = b"".join([
    E + b"[2J", E + b"c", E + b"]0;pwned\x07", E + b"]2;pwned2" + E + b"\\", E + b"]52;c;cHduZWQ=\x07",
    E + b"[H", E + b"[10;10H", b"\x07", b"\x08\x08\x08", b"\r\n", b"\x9b2J", b"\x9d0;c1\x07",
    b"\xc2\x9b2J", b"\xc2\x9d0;u1\x07", b"\xe2\x80", b"\xf0\x9f\x98", E + b"[6n", E + b"Z",
    E + b"P1$qm" + E + b"\\", E + b"[?1049l", E + b"[31;1m", b"\x0e\x0f\x7f",
])
def filled(size):
    return (payload * (size // len(payload) + 1))[:size]
def sector(*parts):
    s = bytearray(filled(512))
    for offset, data in parts:
        s[offset:offset + len(data)] = data
    return bytes(s)
mbr = sector((510, b"\x55\xaa"))
boot = sector((0, b"\xeb\x3c\x90"), (0x03, b"\x1b]0;x\x07\x9b\x1b"), (0x2B, b"\x1b[2J\x1bc\x07\x08\r\n\x9d"),
              (0x36, b"\x1b]52;c\x07\x0a"), (0x47, b"\x1b]2;t\x1b\\\x08\x08\x0a\x0d"),
              (0x52, b"\x9b\x9d\xc2\x9b\xe2\x80\x07\x1b"), (510, b"\x55\xaa"))
names = [b"\x07" * 8, b"\x08" * 8, b"\x0a\x0d" * 4, b"\x1b[2J\x1bc\x1b]", b"\x1b]0;pwn\x07",
         b"\x9b\x9d\x9b\x9d\xc2\x9b\xe2\x80", b"A\x08\x08B\x1b[HC", b"\x1b[10;10H"]
extensions = [b"\x07\x08\x0a", b"\x0d\x1b\x07", b"\x1b[H", b"\x9b\x9d\x1b"]
directory = b"".join(names[i % 8] + extensions[i % 4] + bytes([(0x20, 0x10, 0x07, 0x1b)[i % 4]]) +
                     b"\x1b\x07\x0d\x0a\x9b\x9d\x1b[\x07\x08\x0d\x0a\x1b\x07\x0a\x0d\x08\x1b\x9b\x9d"
                     for i in range(16))
image = mbr + boot + directory + bytes(range(256)) * 2 + bytes(512) * 60
open(sys.argv[1], "wb").write(image)
open(sys.argv[2], "wb").write(payload)
EOP
cp "$WORK/disk.img" "$WORK/original.img"

# The checks can see an attack: the same bytes written to a pane of this
# server set its title, fill a paste buffer and ring its bell.
tmux_ new-session -d -s probe -x 80 -y 25 -c "$WORK" \
  "while [ ! -f probe-go ]; do sleep 0.02; done; cat payload; exec sleep 600"
tmux_ set-option -g set-clipboard on
tmux_ set-option -g monitor-bell on
touch "$WORK/probe-go"
for i in $(seq 1 100); do
  [ "$(tmux_ display -p -t probe '#{pane_title}')" = pwned2 ] && break
  sleep 0.05
done
probe=$(tmux_ display -p -t probe '#{pane_title} #{window_bell_flag}')
[ "$probe" = "pwned2 1" ] && tmux_ list-buffers | grep -q pwned || {
  echo "FAIL: the probe pane shows no effect of the controls ($probe; buffers: $(tmux_ list-buffers))" >&2
  exit 1
}
tmux_ kill-session -t probe
tmux_ delete-buffer -b buffer0 2>/dev/null || true

start_glim2_recorded 80x25 "$WORK/raw" 'GLIM2_DRIVE_80=disk.img "$GLIM2"'
title_before=$(tmux_ display -p -t 0 '#{pane_title}')
mkdir "$WORK/shots"
shot() { settled_screen >"$WORK/shots/$1"; }
wait_row 1 "Адрес 0000"

# The sector screen and every view of sector $1 in encoding $2.
show_sector() {
  local s=$1 encoding=$2 kind
  wait_row 1 "Сектор: $(printf %08X "$s")"
  wait_row 1 "$encoding"
  shot "$encoding-$s-sector"
  keys F9
  wait_for "4-Directory:"
  keys 1
  wait_row 2 "M─A─S─T─E─R"
  shot "$encoding-$s-mbr"
  keys Escape
  wait_row 1 "Адрес"
  keys F9
  wait_for "4-Directory:"
  keys 2
  wait_row 2 "B─O─O─T"
  keys Up Up
  for kind in FAT12/16 FAT32 NTFS; do
    wait_row 2 "─$kind─"
    shot "$encoding-$s-boot-${kind%/16}"
    keys Down
  done
  keys Escape
  wait_row 1 "Адрес"
  keys F9
  wait_for "4-Directory:"
  keys 4
  wait_row 2 "О─Г─Л─А─В"
  shot "$encoding-$s-dir"
  keys Escape
  wait_row 1 "Адрес"
}

for encoding in DOS Win Uni UTF; do
  for s in 0 1 2 3; do
    show_sector $s $encoding
    keys C-PageDown
  done
  keys F5
  wait_for "Перейти на сектор"
  keys 63 Enter
  show_sector 63 "$encoding"
  keys F5
  wait_for "Перейти на сектор"
  keys 0 Enter
  wait_row 1 "Сектор: 00000000"
  keys F8
done

title_after=$(tmux_ display -p -t 0 '#{pane_title}')
bell=$(tmux_ display -p -t 0 '#{window_bell_flag}')
buffers=$(tmux_ list-buffers)
keys F10
[ "$(wait_exit)" = 0 ] || { echo "FAIL: exit code" >&2; exit 1; }
tmux_ pipe-pane -t 0
[ "$title_after" = "$title_before" ] || { echo "FAIL: pane title '$title_before' became '$title_after'" >&2; exit 1; }
[ "$bell" = 0 ] || { echo "FAIL: the bell rang in the pane" >&2; exit 1; }
[ -z "$buffers" ] || { echo "FAIL: paste buffers appeared: $buffers" >&2; exit 1; }
cmp -s "$WORK/disk.img" "$WORK/original.img" || { echo "FAIL: the image changed" >&2; exit 1; }

python3 - "$WORK/disk.img" "$WORK/shots" "$WORK/raw" <<'EOP'
import os, re, sys
image = open(sys.argv[1], "rb").read()
shots = sys.argv[2]
failures = []
def fail(where, text):
    failures.append(f"{where}: {text}")

LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
def glyph(c):
    return LOW[c] if c < 32 else "⌂" if c == 0x7F else bytes([c]).decode("cp866")
def dump_char(c):  # the character column stands in "." for tab too
    return "." if c in (7, 8, 9, 10, 13) else glyph(c)
def text_glyphs(data):  # names and labels in the views
    return "".join("." if c in (7, 8, 10, 13) else glyph(c) for c in data)
def rows(name):
    lines = open(os.path.join(shots, name), encoding="utf-8").read().split("\n")[:25]
    return [line.rstrip(" ") for line in lines] + [""] * (25 - len(lines))
def printable(text):
    return all(ch in " \xa0" or (ch.isprintable() and not 0x80 <= ord(ch) <= 0x9F) for ch in text)
RULER = "────────0──1──2──3────4──5──6──7────8──9──A──B────C──D──E──F───0123456789ABCDEF─"
SECTORS = ["0", "1", "2", "3", "63"]

def check_sector_screen(encoding, s):
    where = f"{encoding} sector {s} screen"
    r = rows(f"{encoding}-{s}-sector")
    data = image[int(s) * 512:int(s) * 512 + 512]
    title = rf"^ Сектор: {int(s):08X} из 00000040 \(      0\.03Мб\)  Адрес 0000: {data[0]:02X} = [01]{{4}}-[01]{{4}}    {encoding}$"
    if not re.match(title, r[0]):
        fail(where, f"row 1 is {r[0]!r}")
    for n in (1, 22):
        if r[n] != RULER:
            fail(where, f"row {n + 1} is {r[n]!r}")
    for k in range(20):
        offset = 16 * k
        line = data[offset:offset + 16]
        groups = [" ".join(f"{b:02X}" for b in line[g:g + 4]) for g in range(0, 16, 4)]
        head = f" {offset:04X}: " + " - ".join(groups) + "   "
        got = r[2 + k].ljust(80)
        if not got.startswith(head):
            fail(where, f"row {k + 3} is {got!r}, expected it to start {head!r}")
            continue
        column = got[len(head):].rstrip(" ")
        if encoding == "DOS":
            want = "".join(dump_char(b) for b in line).rstrip(" ")
            if column != want:
                fail(where, f"row {k + 3} shows {column!r}, expected {want!r}")
        elif len(column) > 16 or not printable(column):
            fail(where, f"row {k + 3} has the character column {column!r}")
    if not r[23].startswith(" F1-Помощь") or not r[24].startswith(" F5-Сектор..."):
        fail(where, f"help rows are {r[23]!r} / {r[24]!r}")

def skeleton(line):  # a row with its numbers left out: what stays is the layout
    return re.sub(r"[0-9A-F$'.+=()/>\- ]|Мб", "", line)

def check_view(encoding, s, view, texts):
    where = f"{encoding} sector {s} {view} view"
    r = rows(f"{encoding}-{s}-{view}")
    reference = rows(f"DOS-63-{view}")
    if r[0] != f" Сектор: {int(s):08X} из 00000040 (      0.03Мб)":
        fail(where, f"row 1 is {r[0]!r}")
    for n in range(1, 25):
        got = r[n]
        for label, data in texts:
            if got.startswith(label):
                want = label + '"' + text_glyphs(data) + '"'
                if got != want:
                    fail(where, f"row {n + 1} is {got!r}, expected {want!r}")
                got = label
        if skeleton(got) != skeleton(reference[n].split('"')[0] if '"' in reference[n] else reference[n]):
            fail(where, f"row {n + 1} is {r[n]!r}, the blank sector's is {reference[n]!r}")
    if encoding != "DOS" and r != rows(f"DOS-{s}-{view}"):
        fail(where, "differs from the view in DOS")

def check_directory(encoding, s):
    where = f"{encoding} sector {s} directory view"
    r = rows(f"{encoding}-{s}-dir")
    data = image[int(s) * 512:int(s) * 512 + 512]
    if r[0] != f" Сектор: {int(s):08X} из 00000040 (      0.03Мб)":
        fail(where, f"row 1 is {r[0]!r}")
    n = 3
    for entry in range(16):
        e = data[32 * entry:32 * entry + 32]
        if e[11] == 0x0F:
            continue
        name = text_glyphs(e[0:8])
        if e[0] == 0xE5:
            name = "*" + name[1:]
        want = (" >" if n == 3 else "  ") + '"' + name + "." + text_glyphs(e[8:11]) + '" '
        # Bits 3 and 4 of byte 0Ch (a name or extension in lower case) put the
        # name as it is called into the long-name column, from column 49.
        tail = r"[rhslda+\-]{8}[ \d]{22}" + (r" +\S.*" if e[12] & 0x18 else "")
        if not r[n].startswith(want) or not re.fullmatch(tail, r[n][len(want):]) or \
                (e[12] & 0x18 and r[n][47] != " "):
            fail(where, f"row {n + 1} is {r[n]!r}, expected it to start {want!r}")
        n += 1
    if any(r[n:]):
        fail(where, f"rows after the entries are not blank: {r[n:]!r}")

for encoding in ("DOS", "Win", "Uni", "UTF"):
    for s in SECTORS:
        data = image[int(s) * 512:int(s) * 512 + 512]
        check_sector_screen(encoding, s)
        check_view(encoding, s, "mbr", [])
        check_view(encoding, s, "boot-FAT12", [("    OEM-имя и версия системы: ", data[3:11]),
                   ("                 Имя раздела: ", data[0x2B:0x36]), ("            Файловая система: ", data[0x36:0x3E])])
        check_view(encoding, s, "boot-FAT32", [("    OEM-имя и версия системы: ", data[3:11]),
                   ("                 Имя раздела: ", data[0x47:0x52]), ("            Файловая система: ", data[0x52:0x5A])])
        check_view(encoding, s, "boot-NTFS", [("    OEM-имя и версия системы: ", data[3:11])])
        check_directory(encoding, s)

# What reached the terminal: only the presenter's own sequences (alternate
# screen, cursor moves and visibility, clear), valid UTF-8 without C1 codes,
# no bell; line ends only in the usage lines after the full screen is left.
raw = open(sys.argv[3], "rb").read()
leave = raw.rfind(b"\x1b[?1049l")
if leave < 0:
    fail("output", "the alternate screen was never left")
allowed = re.compile(rb"\x1b\[(?:\?1049[hl]|\?25[hl]|H|2J|\d+;\d+H)")
text = bytearray()
i = 0
while i < len(raw):
    c = raw[i]
    if c == 0x1B:
        m = allowed.match(raw, i)
        if not m:
            fail("output", f"foreign sequence at byte {i}: {raw[i:i + 12]!r}")
            break
        i = m.end()
        continue
    if c == 0x07:
        fail("output", f"a bell at byte {i}")
    elif (c < 0x20 or c == 0x7F) and not (i > leave and c in (0x0A, 0x0D)):
        fail("output", f"control byte {c:02X}h at byte {i}")
    text.append(c)
    i += 1
try:
    decoded = text.decode("utf-8")
    c1 = [hex(ord(ch)) for ch in decoded if 0x80 <= ord(ch) <= 0x9F]
    if c1:
        fail("output", f"C1 controls written: {c1[:5]}")
except UnicodeDecodeError as error:
    fail("output", f"not UTF-8: {error}")

if failures:
    print("\n".join("FAIL: " + f for f in failures[:20]), file=sys.stderr)
    sys.exit(1)
print(f"hostile disk: {len(os.listdir(shots))} screens and {len(raw)} bytes of output checked")
EOP
