#!/usr/bin/env python3
"""Finds English sentences written into the client's code where the operator reads them.

A quoted text of two or more English words among the arguments of a message box,
an information pop-up, a status line or a language-text fallback in client/ (tests
aside) is reported: such texts belong in the language tables, where every shipped
language has them. So is a wide one put into an error out-parameter ("*error = L..."):
the caller shows it. (Narrow error texts are the portable layers' own, for logs.)

Usage: check_english_in_code.py [SOURCE_ROOT]   (exit status 0 when none is found)
       check_english_in_code.py --self-test
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Calls whose arguments the operator reads.
CALLS = ("showMessageBox", "ShowMessageBox", "MessageBox", "MessageBoxW", "AfxMessageBox", "ShowText",
         "ShowInfo", "ShowCfgStatus", "ReportStatus", "ReportCfgStatus", "SetPaneText", "LangOr")
CALL = re.compile(r"\b(%s)\s*\(" % "|".join(CALLS))
LITERAL = re.compile(r'(?:\bL|\bu8|\bu|\bU)?"((?:[^"\\\n]|\\.)*)"')
# An error out-parameter being given a value: "*error = ...;" (also "why", "reason", "message").
ERROR_OUT = re.compile(r"\*\s*(?:error|err|why|reason|message)\w*\s*\+?=(?!=)")
WIDE_LITERAL = re.compile(r'\bL"((?:[^"\\\n]|\\.)*)"')
# Fixed texts that every language shows as they are: the device test's four answers.
KEPT = {"Start Test Suss", "Start Test Fail", "Stop Test Suss", "Stop Test Fail"}
# The one place of a text built into the program: the message that no language file reads,
# which no table can give. There, one call may pass English sentences that carry their Chinese
# beside them (a literal of Chinese characters among the call's arguments).
BUILT_IN = "client/shell/app_startup.cpp"
CHINESE = re.compile(r"[\u4e00-\u9fff]")
# Two English words in a row: a sentence, not a format, a name or a file filter.
SENTENCE = re.compile(r"[A-Za-z]{2,}(?:'[a-z]+)?[ ,;:]+[A-Za-z]{2,}")


def skip_quoted(text, i):
    """The index past the string or character literal that opens at i (an unclosed one
    ends with its line)."""
    quote, j, n = text[i], i + 1, len(text)
    while j < n and text[j] != quote and text[j] != "\n":
        j += 2 if text[j] == "\\" else 1
    return j + 1


def strip_comments(text):
    """The text with comments blanked (strings and line count kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = skip_quoted(text, i)
            out.append(text[i:j])
            i = j
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def code(text, start):
    """(index, character) of the text from start on, literals skipped."""
    i, n = start, len(text)
    while i < n:
        if text[i] == '"' or text[i] == "'":
            i = skip_quoted(text, i)
        else:
            yield i, text[i]
            i += 1


def call_arguments(text, start):
    """The text between the parenthesis at start and its partner."""
    depth = 0
    for i, c in code(text, start):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:]


def statement(text, start):
    """The text from start to the end of its statement (brackets skipped)."""
    depth = 0
    for i, c in code(text, start):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return text[start:i]
        elif c == ";" and depth == 0:
            return text[start:i]
    return text[start:]


def findings(text, built_in=False):
    """[(line, call, literal)] of the English sentences passed to the calls or put into
    an error out-parameter. With built_in, the first call whose English carries its Chinese
    is the built-in text and not reported (a second one is)."""
    text = strip_comments(text)
    found = []
    for m in CALL.finditer(text):
        args = call_arguments(text, m.end() - 1)
        literals = [lit.group(1) for lit in LITERAL.finditer(args)]
        if built_in and any(CHINESE.search(lit) for lit in literals):
            built_in = False
            continue
        for lit in literals:
            if SENTENCE.search(lit) and lit not in KEPT:
                found.append((text.count("\n", 0, m.start()) + 1, m.group(1), lit))
    for m in ERROR_OUT.finditer(text):
        for lit in WIDE_LITERAL.finditer(statement(text, m.end())):
            if SENTENCE.search(lit.group(1)) and lit.group(1) not in KEPT:
                found.append((text.count("\n", 0, m.start()) + 1, "*error =", lit.group(1)))
    return found


def scan(source_root):
    problems = []
    client = os.path.join(source_root, "client")
    for folder, dirs, files in os.walk(client):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".hpp", ".inl")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, source_root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                for line, call, literal in findings(f.read(), rel == BUILT_IN):
                    problems.append('%s:%d: %s("%s")' % (os.path.relpath(path, source_root), line, call, literal))
    return problems


def self_test():
    cases = [  # (code, reported)
        ('ShowText(L"The password could not be stored.");', True),
        ('showMessageBox(L"Saved to " + path + L": " + reason, GetLangString(0), MB_OK);', True),
        ('ShowMessageBox(LangOr(1002, L"The size must be at least 1 MB."), nullptr, 0);', True),
        ('AfxMessageBox(\n    L"Some settings failed",\n    MB_OK);', True),
        ('ShowText(GetLangString(1006));', False),
        ('showMessageBox(GetLangString(7) + L"\\n" + path, GetLangString(0), MB_OK);', False),
        ('ShowInfo(L"%s: %d", name, n);', False),
        ('// ShowText(L"An old English text");\nShowText(GetLangString(3));', False),
        ('CFileDialog dlg(FALSE, nullptr, L"deviceinfo.txt", 0, L"text files(*.txt)|*.txt||");', False),
        ('ShowText(Get(L"(fn(x))"), L"Two words");', True),
        ('showMessageBox(ok ? L"Stop Test Suss" : L"Stop Test Fail", CString(), MB_OK);', False),
        ('if (failed) return *error = L"cannot read " + path, false;', True),
        ('*why = L"line " + std::to_wstring(n) + L" of " + path + L" is not \\"password=\\"";', True),
        ('*error = InstallFileError{kind, path, line};\nShow(L"two words");', False),
        ('*error = CString(L"Vistrel.dbkey");', False),
        ('if (*error == L"cannot read") return;', False),
        ('*error = "the database password is empty";', False),
    ]
    built_in = 'MessageBoxW(0, Fill(L"No file reads. " L"\u6ca1\u6709\u6587\u4ef6\u3002", {d}), L"V", 0);'
    built_in_cases = [  # (code, in the built-in text's file, reported)
        (built_in, True, False),
        (built_in, False, True),
        (built_in + "\n" + built_in, True, True),
        ('ShowText(L"Two words");', True, True),
    ]
    bad = [(code, want) for code, want in cases if bool(findings(code)) != want]
    bad += [(code, want) for code, there, want in built_in_cases if bool(findings(code, there)) != want]
    for code, want in bad:
        print("self-test: %r should%s be reported" % (code, "" if want else " not"))
    return 1 if bad else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if self_test():
        return 1
    source_root = sys.argv[1] if len(sys.argv) > 1 else os.path.normpath(os.path.join(HERE, "..", ".."))
    problems = scan(source_root)
    for p in problems:
        print("English text in code:", p)
    print("%d English texts passed to message boxes or status lines in client code" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
