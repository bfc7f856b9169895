"""Language files and the default settings file that ship beside the client.

The texts live in lang/*.tsv (index, text[, note]); entries a table does not
list are unused and get a neutral "-", so the numbering never shifts.
Deterministic and standard-library only.
"""
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

HERE = os.path.dirname(os.path.abspath(__file__))
LANG_DIR = os.path.join(HERE, "lang")

# The client addresses texts 0 to 1110 (1002 and up are our own additions).
ENTRY_COUNT = 1111
UNUSED_TEXT = "-"

# (table file, language file, "name" attribute of the settings entry).
# The login dialog shows "Simplified" as its native name and loads
# "Chinese Simplified.xml" for it.
LANGUAGES = [
    ("english.tsv", "English.xml", "English"),
    ("chinese_simplified.tsv", "Chinese Simplified.xml", "Simplified"),
]

# Settings elements in reading order, with the values that ship.  An empty
# SaveFilePath makes the client use the program folder's "VSL Files".
SETTINGS = [
    ("EnableTutk", "0"),
    ("TutkServer1", "192.0.2.1"),
    ("TutkServer2", "192.0.2.2"),
    ("TutkServer3", "192.0.2.3"),
    ("TutkServer4", "192.0.2.4"),
    ("Persia", "0"),
    ("TestNetSpeed", "0"),
    ("VersionInfo", "V1.0.0"),
    ("SaveFilePath", ""),
    ("ReserveSize", "256"),
    ("RecFileSize", "30"),
    ("DefaultCodeStream", "1"),
    ("DefaultAlarmEnable", "1"),
]


def table_rows(path):
    """(line number, fields) of each entry line of a table file."""
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield number, line.split("\t")


def read_table(path):
    """{index: text} from a table file; raises ValueError on a bad line."""
    table = {}
    for number, fields in table_rows(path):
        if len(fields) < 2 or not fields[0].isdigit():
            raise ValueError("%s:%d: expected index<TAB>text" % (path, number))
        index = int(fields[0])
        if index in table:
            raise ValueError("%s:%d: index %d listed twice" % (path, number, index))
        if index >= ENTRY_COUNT:
            raise ValueError("%s:%d: index %d out of range" % (path, number, index))
        text = fields[1]
        if not text or text != text.strip():
            raise ValueError("%s:%d: empty text or outer blanks" % (path, number))
        table[index] = text
    return table


def read_names(path=os.path.join(LANG_DIR, "english.tsv")):
    """{index: name} from the fourth column of the English table; raises ValueError
    on a missing, malformed or repeated name."""
    names, seen = {}, {}
    for number, fields in table_rows(path):
        name = fields[3] if len(fields) > 3 else ""
        if not re.fullmatch(r"[A-Z][A-Za-z0-9]*", name):
            raise ValueError("%s:%d: expected a name (CamelCase) in the fourth column" % (path, number))
        if name in seen:
            raise ValueError("%s:%d: name %s already names index %d" % (path, number, name, seen[name]))
        seen[name] = int(fields[0])
        names[int(fields[0])] = name
    return names


def ids_header(names):
    """lang_ids.h: the language table's indices by name."""
    lines = ["// Made from english.tsv by language_files.py; do not edit.",
             "#pragma once", "", "namespace lang {", "enum Id : int {"]
    lines += ["    k%s = %d," % (name, index) for index, name in sorted(names.items())]
    lines += ["};", "}  // namespace lang"]
    return "\n".join(lines) + "\n"


# Texts the program carries in every shipped language (lang_builtin.h), by their names in the
# English table: what it says when a language file does not read, which no loaded table can
# then give in that file's language.
BUILT_IN = ["LanguageFileUnreadable"]


def wide_literal(text):
    """A C++ wide string literal of text, all but printable ASCII as universal names."""
    out = []
    for c in text:
        if c in '\\"':
            out.append("\\" + c)
        elif " " <= c <= "~":
            out.append(c)
        elif ord(c) > 0xFFFF:
            out.append("\\U%08x" % ord(c))
        else:
            out.append("\\u%04x" % ord(c))
    return 'L"%s"' % "".join(out)


def built_in_header(names, languages):
    """lang_builtin.h: for each name of BUILT_IN, the shipped language files with their texts;
    languages is [(language file name, {index: text})]."""
    by_name = {name: index for index, name in names.items()}
    lines = ["// Made from the language tables by language_files.py; do not edit.",
             "// Texts the program carries in every shipped language: each pairs a shipped language",
             "// file's name with the text of its table.",
             "#pragma once", "", "namespace lang::builtin {", "",
             "struct Text {", "    const wchar_t* file;", "    const wchar_t* text;", "};"]
    for name in BUILT_IN:
        index = by_name[name]
        lines += ["", "inline constexpr Text k%s[] = {" % name]
        lines += ["    {%s, %s}," % (wide_literal(file_name), wide_literal(table[index]))
                  for file_name, table in languages]
        lines += ["};"]
    lines += ["", "}  // namespace lang::builtin"]
    return "\n".join(lines) + "\n"


def language_xml(table, name):
    """The language file: one "string" element per entry, in index order."""
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             "<StringTable language=%s>" % quoteattr(name)]
    for index in range(ENTRY_COUNT):
        text = table.get(index, UNUSED_TEXT)
        lines.append('  <string id="%d">%s</string>' % (index, escape(text)))
    lines.append("</StringTable>")
    return "\n".join(lines) + "\n"


def settings_xml():
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Vistrel>"]
    for element, value in SETTINGS:
        lines.append("  <%s>%s</%s>" % (element, escape(value), element))
    lines.append('  <Language cursel="1" count="%d">' % len(LANGUAGES))
    for _, file_name, name in LANGUAGES:
        lines.append("    <language name=%s path=%s/>" % (quoteattr(name), quoteattr(file_name)))
    lines.append("  </Language>")
    lines.append("</Vistrel>")
    return "\n".join(lines) + "\n"


def tables():
    """[(language file name, {index: text})] of every shipped language."""
    return [(file_name, read_table(os.path.join(LANG_DIR, table_file)))
            for table_file, file_name, _ in LANGUAGES]


def make(write, root):
    """Writes the client's language files and settings file below root
    through write(root, relative path, text)."""
    for file_name, table in tables():
        write(root, "client/Language/" + file_name,
              language_xml(table, os.path.splitext(file_name)[0]))
    write(root, "client/Vistrel.xml", settings_xml())


def sources():
    """Input files, for build dependencies."""
    return [os.path.abspath(__file__)] + [os.path.join(LANG_DIR, t) for t, _, _ in LANGUAGES]


def write_if_changed(path, text):
    """Writes text to path, leaving a file that already holds it untouched."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    # language_files.py ids OUTPUT: writes lang_ids.h; builtin OUTPUT: lang_builtin.h.
    if len(sys.argv) != 3 or sys.argv[1] not in ("ids", "builtin"):
        sys.exit("usage: language_files.py ids|builtin OUTPUT")
    if sys.argv[1] == "ids":
        write_if_changed(sys.argv[2], ids_header(read_names()))
    else:
        write_if_changed(sys.argv[2], built_in_header(read_names(), tables()))
