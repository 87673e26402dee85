"""Reads a gettext PO file: its entries as (msgid, msgid_plural, msgstrs),
the strings with their C escapes decoded."""
import re

_ESCAPES = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
            "\\": "\\", '"': '"', "'": "'", "?": "?"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = text[i + 1]
        if n in _ESCAPES:
            out.append(_ESCAPES[n])
            i += 2
        elif n == "x":
            m = re.match(r"[0-9a-fA-F]+", text[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif n in "01234567":
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            raise ValueError(f"unknown escape \\{n}")
    return "".join(out)


class Entry:
    def __init__(self, line):
        self.line = line
        self.msgid = None
        self.msgid_plural = None
        self.msgstr = {}  # index (0 for a plain msgstr) -> text
        self.fuzzy = False
        self.obsolete = False


def read(path):
    entries, entry, field = [], None, None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        if line.startswith("#~"):
            continue
        if line.startswith("#,") and "fuzzy" in line:
            if entry is None or entry.msgid is not None:
                entry = Entry(number)
                entries.append(entry)
            entry.fuzzy = True
            continue
        if not line or line.startswith("#"):
            if not line and entry is not None and entry.msgid is not None:
                entry, field = None, None
            continue
        m = re.match(r'(msgid|msgid_plural|msgstr|msgstr\[(\d+)\])\s+"(.*)"$', line)
        if m:
            key = m.group(1)
            if key == "msgid" and (entry is None or entry.msgid is not None):
                entry = Entry(number)
                entries.append(entry)
            text = unescape(m.group(3))
            if key == "msgid":
                entry.msgid = text
                field = ("msgid",)
            elif key == "msgid_plural":
                entry.msgid_plural = text
                field = ("msgid_plural",)
            else:
                index = int(m.group(2)) if m.group(2) else 0
                entry.msgstr[index] = text
                field = ("msgstr", index)
            continue
        m = re.match(r'"(.*)"$', line)
        if m and entry is not None and field is not None:
            text = unescape(m.group(1))
            if field[0] == "msgid":
                entry.msgid += text
            elif field[0] == "msgid_plural":
                entry.msgid_plural += text
            else:
                entry.msgstr[field[1]] += text
            continue
        raise ValueError(f"{path}:{number}: cannot read: {raw}")
    return [e for e in entries if e.msgid is not None]
