#!/usr/bin/env python3
"""Writes the same language text file twice: UTF-16LE with byte-order mark and
CR LF line ends (lang_utf16_crlf.txt), and code page 936 with LF line ends
(lang_cp936_lf.txt).  Usage: make_lang_fixtures.py OUTPUT_DIR"""
import os
import sys

LINES = [
    "// fixture of the language reader",
    "[DlgConfigMain]",
    "0=Configuration",
    "1=Exit",
    " 1002 =spaced key",
    "  1003= leading value space",
    "1004=a // b",
    "[DlgUserParam]",
    "1200=Param value",
    "[DlgUser]",
    "1200=User value",
    "1201=only in DlgUser",
    "[DlgShowInfo]",
    "1532=\\nX\\n\\nZ",
    "[StringTable]",
    "\u7cfb\u7edf\u914d\u7f6e=System",
    "\u7b2c\u4e00\u884c\\n\u7b2c\u4e8c\u884c=Line one\\nLine two",
    "\u663e\u793a\u8bbe\u7f6e=\u663e\u793a Display",
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    text = "".join(line + "\n" for line in LINES)
    with open(os.path.join(out, "lang_utf16_crlf.txt"), "wb") as f:
        f.write(b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le"))
    with open(os.path.join(out, "lang_cp936_lf.txt"), "wb") as f:
        f.write(text.encode("cp936"))


if __name__ == "__main__":
    main()
