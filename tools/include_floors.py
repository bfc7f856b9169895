#!/usr/bin/env python3
"""Draws the include graph between the top-level folders and the client's folders, and
fails on an arrow that runs upward between client folders or out of platform/.

    tools/include_floors.py [--dot FILE] [--root DIR]

Nodes: each top-level folder and each folder of client/. Floors, lowest first:

    common, platform            portable code and our platform layers
    player, devsdk               the libraries
    client/core                  the base: messages, helpers, model, language, settings, database
    client/controls              the shared controls and panels
    client pages                 preview, playback, emap, setup_classic, setup_new
    client/shell                 main frame, tool bar, start-up, splash, local settings
    plugins, tools, tests        free to include what they test or drive

A module's own tests/, bench/ and fuzz/ folders and its files named *_test, *_fuzz or *_bench
are left out: a test may include any floor.
An include is read as the file it names: the includer's own folder first, else the one
file in the tree whose path ends with the included path (the candidates of the includer's
node first). Includes that name no file of the tree (system and third-party) are ignored.

Prints every arrow with its count, then the includes of each upward arrow and of each
sideways arrow between two pages (allowed, but the shared part belongs lower); exits 1 when
it finds an upward arrow, 0 otherwise. --dot writes the graph for Graphviz, upward arrows
red, sideways ones orange.
"""
import argparse
import collections
import os
import re
import sys

SOURCE_EXT = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"}
SKIP_DIRS = {"build", ".git", "tests", "bench", "fuzz"}
TOP = ["common", "platform", "player", "devsdk", "client", "plugins", "tools", "tests"]
PAGES = ["preview", "playback", "emap", "setup_classic", "setup_new"]

FLOOR = {"common": 0, "platform": 0, "player": 1, "devsdk": 1, "client/core": 2, "client/controls": 3,
         "client/shell": 5, "plugins": 9, "tools": 9, "tests": 9}
FLOOR.update({"client/" + p: 4 for p in PAGES})

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def node_of(rel):
    parts = rel.split("/")
    top = parts[0]
    if top != "client":
        return top if top in FLOOR else None
    if len(parts) < 3:
        return None  # client/CMakeLists.txt, client/res
    name = "client/" + parts[1]
    return name if name in FLOOR else None


def source_files(root):
    for top in TOP:
        # The top-level tests/ folder is a node of its own, whole.
        skip = {"build", ".git"} if top == "tests" else SKIP_DIRS
        for base, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in skip)
            for f in sorted(files):
                stem, ext = os.path.splitext(f)
                if top != "tests" and stem.endswith(("_test", "_fuzz", "_bench")):
                    continue
                if ext in SOURCE_EXT:
                    yield os.path.relpath(os.path.join(base, f), root).replace(os.sep, "/")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--dot", help="write the graph in Graphviz's language to this file")
    args = ap.parse_args()
    root = os.path.abspath(args.root)

    files = list(source_files(root))
    by_suffix = collections.defaultdict(list)
    for rel in files:
        parts = rel.split("/")
        for i in range(len(parts)):
            by_suffix["/".join(parts[i:])].append(rel)

    def resolve(includer, name):
        here = os.path.normpath(os.path.join(os.path.dirname(includer), name)).replace(os.sep, "/")
        if here in by_suffix and here in by_suffix[here]:
            return here
        found = by_suffix.get(name.lstrip("./"), [])
        if len(found) == 1:
            return found[0]
        own = [f for f in found if node_of(f) == node_of(includer)]
        if len(own) == 1:
            return own[0]
        return None  # unknown or ambiguous

    arrows = collections.defaultdict(list)
    for rel in files:
        src = node_of(rel)
        if src is None:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(rel, m.group(1))
                dst = node_of(target) if target else None
                if dst and dst != src:
                    arrows[(src, dst)].append((rel, target))

    def upward(src, dst):
        watched = src.startswith("client/") and dst.startswith("client/") or src == "platform"
        return watched and FLOOR[dst] > FLOOR[src]

    up = sorted(a for a in arrows if upward(*a))
    # Pages reaching into each other: not upward, but shown (the shared part belongs lower).
    side = sorted(a for a in arrows if a[0].startswith("client/") and a[1].startswith("client/") and
                  FLOOR[a[0]] == FLOOR[a[1]])
    for (src, dst) in sorted(arrows):
        mark = "  UPWARD" if (src, dst) in up else "  sideways" if (src, dst) in side else ""
        print(f"{src} -> {dst}  ({len(arrows[(src, dst)])}){mark}")
    for a in up:
        print(f"\nupward: {a[0]} (floor {FLOOR[a[0]]}) -> {a[1]} (floor {FLOOR[a[1]]})")
        for rel, target in arrows[a]:
            print(f"  {rel} includes {target}")
    for a in side:
        print(f"\nsideways: {a[0]} -> {a[1]}")
        for rel, target in arrows[a]:
            print(f"  {rel} includes {target}")

    if args.dot:
        with open(args.dot, "w", encoding="utf-8") as out:
            out.write("digraph includes {\n  rankdir=BT;\n  node [shape=box];\n")
            for floor in sorted(set(FLOOR.values())):
                names = " ".join(f'"{n}"' for n in sorted(FLOOR) if FLOOR[n] == floor)
                out.write(f"  {{ rank=same; {names} }}\n")
            for (src, dst), incs in sorted(arrows.items()):
                colour = (' color=red fontcolor=red' if (src, dst) in up else
                          ' color=orange fontcolor=orange' if (src, dst) in side else "")
                out.write(f'  "{src}" -> "{dst}" [label="{len(incs)}"{colour}];\n')
            out.write("}\n")
    if up:
        print(f"\n{len(up)} upward arrow(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
