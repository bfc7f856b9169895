#!/usr/bin/env python3
"""Checks the shipped language tables and the files made from them.

- both tables list the same indices, and every listed index has a real text
  (not empty, not the unused marker) in both;
- the generated language files hold at least 1002 entries, are well-formed
  (xmllint --noout) and carry the table texts at their indices;
- the settings file is well-formed, has every setting element in reading
  order, and its language entries name files that were generated;
- every row of the English table has a name of its own (lang_ids.h is made from them);
- every GetLangString(<number>) in the client's sources, and every lang::kName there
  (in a call or in a table of texts), has a real text.

Usage: check_language_files.py [SOURCE_ROOT]   (exit status 0 when all pass)
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import language_files as lf

HERE = os.path.dirname(os.path.abspath(__file__))


def write_file(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))


def lang_calls(source_root, names):
    """{index: [file, ...]} of the GetLangString(<number>) calls and the lang::kName
    uses under client/; a name the table does not have counts as index -1."""
    calls = {}
    by_name = {name: index for index, name in names.items()}
    pattern = re.compile(rb"\bGetLangString\s*\(\s*(\d+)\s*\)|\blang::k(\w+)")
    client = os.path.join(source_root, "client")
    for folder, dirs, files in os.walk(client):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".hpp", ".inl")):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                for m in pattern.finditer(f.read()):
                    index = int(m.group(1)) if m.group(1) else by_name.get(m.group(2).decode(), -1)
                    where = os.path.relpath(path, source_root)
                    if index < 0:
                        where += " (lang::k%s)" % m.group(2).decode()
                    calls.setdefault(index, []).append(where)
    return calls


def main():
    source_root = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(HERE, "..", ".."))
    errors = []
    tables = lf.tables()

    first_name, first = tables[0]
    for name, table in tables:
        if set(table) != set(first):
            only = sorted(set(table) ^ set(first))[:10]
            errors.append("%s and %s list different indices, e.g. %s" % (name, first_name, only))
        for index, text in sorted(table.items()):
            if not text.strip() or text == lf.UNUSED_TEXT:
                errors.append("%s: entry %d has no real text" % (name, index))
        if 0 not in table:
            errors.append("%s: entry 0 (the program title) is missing" % name)

    with tempfile.TemporaryDirectory() as out:
        lf.make(write_file, out)
        client = os.path.join(out, "client")
        settings = os.path.join(client, "Vistrel.xml")
        paths = [settings] + [os.path.join(client, "Language", n) for n, _ in tables]
        lint = subprocess.run(["xmllint", "--noout"] + paths, capture_output=True, text=True)
        if lint.returncode != 0:
            errors.append("xmllint: " + lint.stderr.strip())

        for name, table in tables:
            entries = [e.text or "" for e in
                       ET.parse(os.path.join(client, "Language", name)).getroot().iter("string")]
            if len(entries) < lf.ENTRY_COUNT:
                errors.append("%s: %d entries, at least %d needed" % (name, len(entries), lf.ENTRY_COUNT))
            for index, text in table.items():
                if index >= len(entries) or entries[index] != text:
                    errors.append("%s: entry %d differs from the table" % (name, index))

        root = ET.parse(settings).getroot()
        order = [e.tag for e in root if e.tag != "Language"]
        if order != [n for n, _ in lf.SETTINGS]:
            errors.append("Vistrel.xml: setting elements %s" % order)
        language = root.find("Language")
        entries = root.iter("language")
        if language is None or language.get("cursel") != "1":
            errors.append("Vistrel.xml: Language element or its cursel is wrong")
        else:
            entries = list(entries)
            if language.get("count") != str(len(entries)) or not entries:
                errors.append("Vistrel.xml: count does not match the language entries")
            for entry in entries:
                if not os.path.isfile(os.path.join(client, "Language", entry.get("path", ""))):
                    errors.append("Vistrel.xml: language file %r not generated" % entry.get("path"))

    try:
        names = lf.read_names()
    except ValueError as e:
        errors.append(str(e))
        names = {}
    for index, where in sorted(lang_calls(source_root, names).items()):
        for name, table in tables:
            if index < 0:
                errors.append("%s: a name in %s is not in the English table" % (name, where[0]))
            elif index not in table:
                errors.append("%s: GetLangString(%d) in %s has no text" % (name, index, where[0]))

    for e in errors:
        print("error:", e)
    print("%d languages, %d used entries, %d problems" % (len(tables), len(first), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
