#!/usr/bin/env python3
"""Fails when a relative link or image path of README.md or of a file under docs/ names a
file that does not exist, or a place in a Markdown file that has no such heading.

    tools/check_doc_links.py [--root DIR]

Read: Markdown links and images, inline ([text](path), ![alt](path "title")) and by
reference ([name]: path), and the src and href of HTML tags. Not read: fenced code blocks
and code spans. Links with a scheme (https:, mailto:) are left alone. Of any other link the
part before "#" or "?" must name a file or folder of the tree, taken from the linking file's
folder (a leading "/" from the root; nothing: the linking file itself). A link that leaves
the tree counts as broken: a clone has nothing there. The part after "#", where the file is
a Markdown file, must name one of its headings as the web view names them (lower case,
punctuation dropped, spaces made hyphens, a repeated heading's name followed by -1, -2...)
or an HTML id or name in it.

Prints each broken link as FILE:LINE: TARGET: why, and exits 1 when there is one.
"""
import argparse
import os
import re
import sys
from urllib.parse import unquote

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What follows "](": the target of a link or image, nested ones too ([![alt](a.png)](b.png)).
INLINE = re.compile(r"\]\(\s*(<[^>]*>|[^()\s]*(?:\([^()\s]*\)[^()\s]*)*)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML = re.compile(r"<(?:img|a|source)\b[^>]*?\b(?:src|href)\s*=\s*(\"[^\"]*\"|'[^']*')", re.I)
HTML_ID = re.compile(r"<[a-z][^>]*?\b(?:id|name)\s*=\s*[\"']([^\"']+)[\"']", re.I)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
FENCE = re.compile(r"^\s{0,3}(`{3,}|~{3,})")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
HEADING = re.compile(r"^\s{0,3}#{1,6}\s+(.*?)\s*#*\s*$")


def documents(root):
    """README.md and every Markdown file under docs/, as paths relative to root."""
    found = []
    if os.path.isfile(os.path.join(root, "README.md")):
        found.append("README.md")
    for folder, dirs, files in os.walk(os.path.join(root, "docs")):
        dirs.sort()
        for name in sorted(files):
            if name.lower().endswith(".md"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def prose(text):
    """(line number, line) of a Markdown text outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = FENCE.match(line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
            continue
        if opening:
            fence = opening.group(1)
            continue
        yield number, line


def targets(text):
    """(line number, target) of every link in a Markdown text, code left out."""
    for number, line in prose(text):
        line = CODE_SPAN.sub("", line)
        for pattern in (INLINE, REFERENCE, HTML):
            for match in pattern.finditer(line):
                target = match.group(1)
                if target[:1] in "<\"'" and len(target) >= 2:
                    target = target[1:-1]
                yield number, target.strip()


def slug(heading):
    """A heading's place name as the web view makes it."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
    text = re.sub(r"<[^>]+>", "", text).lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def places(text):
    """Every place name a Markdown text offers: its headings' and its HTML ids."""
    found, seen = set(), {}
    for _, line in prose(text):
        heading = HEADING.match(line)
        if heading:
            name = slug(heading.group(1))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else f"{name}-{count}")
        found.update(HTML_ID.findall(line))
    return found


def broken(root, document):
    """(line, target, why) of each link of one document that names nothing."""
    path = os.path.join(root, document)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    real_root = os.path.realpath(root)
    for number, target in targets(text):
        if not target:
            yield number, target, "empty link"
            continue
        if SCHEME.match(target) or target.startswith("//"):
            continue
        part, _, place = target.partition("#")
        part = unquote(part.split("?", 1)[0])
        if not part:
            full = path
        elif part.startswith("/"):
            full = os.path.join(root, part.lstrip("/"))
        else:
            full = os.path.join(os.path.dirname(path), part)
        full = os.path.realpath(full)
        if full != real_root and not full.startswith(real_root + os.sep):
            yield number, target, "outside the tree"
        elif not os.path.exists(full):
            yield number, target, "no such file"
        elif place and full.lower().endswith(".md") and os.path.isfile(full):
            with open(full, encoding="utf-8") as f:
                if unquote(place) not in places(f.read()):
                    yield number, target, "no such heading"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=ROOT, help="the tree (default: this checkout)")
    args = parser.parse_args()
    failures = links = 0
    docs = documents(args.root)
    for document in docs:
        with open(os.path.join(args.root, document), encoding="utf-8") as f:
            links += sum(1 for _ in targets(f.read()))
        for number, target, why in broken(args.root, document):
            print(f"{document}:{number}: {target}: {why}")
            failures += 1
    if failures:
        print(f"{failures} broken link(s) in {len(docs)} file(s)")
        return 1
    print(f"{links} link(s) in {len(docs)} file(s), none broken")
    return 0


if __name__ == "__main__":
    sys.exit(main())
