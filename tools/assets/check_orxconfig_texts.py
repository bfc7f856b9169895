#!/usr/bin/env python3
"""Checks the configuration plug-in's English language file against its
sources: every built-in (Chinese) text literal of plugins/orxconfig has a
"StringTable" entry, and every control of a translated dialog template whose
text is Chinese has an entry under the dialog's class name and control id.
The file's lines must also read back under the plug-in's own lookup rules
(a key found in its section, no "//" in an entry line).

Usage: check_orxconfig_texts.py [SOURCE_ROOT]   (exit status 0 when all pass)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ENGLISH = os.path.join(HERE, "lang", "orxconfig_english.txt")

# Dialog templates translated by TranslateDialog, by the class that shows them.
DIALOG_CLASSES = {
    "IDD_ORX_CONFIG_MAIN": "DlgConfigMain",
    "IDD_ORX_SHOW_INFO": "DlgShowInfo",
    "IDD_ORX_SYSTEM_SET": "DlgSystemSet",
    "IDD_ORX_ALARM_INPUT": "DlgAlarmInput",
    "IDD_ORX_SEL_CHANNEL": "DlgSelChnnel",
    "IDD_ORX_MOTION_DETECT": "DlgMotionDetect",
    "IDD_ORX_SET_AREA": "DlgSetArea",
    "IDD_ORX_DISK_ERROR": "DlgDiskError",
    "IDD_ORX_PSW_ERROR": "DlgPSWError",
    "IDD_ORX_VIDEO_LOSS": "DlgVideoLoss",
    "IDD_ORX_VIDEO_MASK": "DlgVideoMask",
    "IDD_ORX_RECORD_GENERAL": "DlgRecordGeneral",
    "IDD_ORX_VIDEO_INPUT": "DlgVideoInput",
    "IDD_ORX_USER": "DlgUser",
    "IDD_ORX_NET_CONFIG": "DlgNetConfig",
    "IDD_ORX_USER_PARAM": "DlgUserParam",
    "IDD_ORX_USER_PRIVILEGE": "DlgUserPrivilege",
}
# Templates whose texts the code sets itself (through TranslateText).
UNTRANSLATED = {"IDD_ORX_MSGBOX"}

CJK = re.compile("[\u3000-\u9fff\uff00-\uffef]")


def parse_language(path):
    """{section: [(key, value)]} in file order, as the plug-in reads it."""
    sections = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f.read().split("\n"):
            t = line.lstrip()
            if "//" in t or not t:
                continue
            if t.startswith("["):
                current = t[1:t.index("]")]
                sections.setdefault(current, [])
                continue
            if current is not None and "=" in t:
                key, value = t.split("=", 1)
                sections[current].append((key, value))
    return sections


def find(sections, section, key):
    """The value the plug-in's lookup finds: the first line containing the key
    whose name equals it, before the section's end."""
    for name, value in sections.get(section, []):
        if name == key:
            return value
    return None


def defines(path):
    ids = {"IDOK": 1, "IDCANCEL": 2}
    with open(path, encoding="utf-8") as f:
        for m in re.finditer(r"#define\s+(\w+)\s+(\d+)", f.read()):
            ids[m.group(1)] = int(m.group(2))
    return ids


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(HERE, "..", ".."))
    plugin = os.path.join(root, "plugins", "orxconfig")
    errors = []
    sections = parse_language(ENGLISH)
    table = dict(sections.get("StringTable", []))
    if len(table) != len(sections.get("StringTable", [])):
        errors.append("StringTable lists a text twice")

    for folder, dirs, files in os.walk(plugin):
        dirs[:] = sorted(d for d in dirs if d not in ("tests", "langcore"))
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                source = f.read()
            for m in re.finditer(r'L"((?:[^"\\]|\\.)*)"', source):
                text = m.group(1)
                if CJK.search(text) and find(sections, "StringTable", text.replace("\\n", "\\n")) is None:
                    errors.append("%s: no StringTable entry for \"%s\"" % (os.path.relpath(path, root), text))

    ids = defines(os.path.join(plugin, "resource.h"))
    for rc in ("orxconfig.rc", "event_pages.rc", "channel_page.rc", "user_pages.rc", "net_page.rc"):
        with open(os.path.join(plugin, "res", rc), encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r"^(\w+)\s+DIALOGEX.*?^BEGIN$(.*?)^END$", text, re.S | re.M):
            dialog, body = m.group(1), m.group(2)
            for c in re.finditer(r'^\s*\w+\s+"([^"]*)",\s*(\w+)', body, re.M):
                label, symbol = c.group(1), c.group(2)
                if not CJK.search(label) or dialog in UNTRANSLATED:
                    continue
                if dialog not in DIALOG_CLASSES:
                    errors.append("%s: dialog %s has Chinese texts but no class in this check" % (rc, dialog))
                    continue
                key = str(ids.get(symbol, symbol))
                if find(sections, DIALOG_CLASSES[dialog], key) is None:
                    errors.append("%s: [%s] %s (\"%s\") has no entry" % (rc, DIALOG_CLASSES[dialog], key, label))

    for e in errors:
        print(e)
    print("check_orxconfig_texts: %s" % ("%d faults" % len(errors) if errors else "every built-in text has an entry"))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
