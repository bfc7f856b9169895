#!/usr/bin/env python3
"""check_doc_links.py on small trees of its own: which links it reads, how it resolves
them and the places in them, and what it reports."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_doc_links.py")

# name, files (path -> text; None makes a folder), exit code, lines the output holds
CASES = [
    ("links and images that name files",
     {"README.md": "See [docs](docs/building.md), ![shot](docs/images/main.png \"Main\")\n"
                   "and [the folder](platform/dremlib/).\n",
      "docs/building.md": "", "docs/images/main.png": "", "platform/dremlib/README.md": ""},
     0, ["3 link(s) in 2 file(s), none broken"]),
    ("a missing file, with its line",
     {"README.md": "# Title\n\nRead [testing](docs/testing.md).\n"},
     1, ["README.md:3: docs/testing.md: no such file", "1 broken link(s) in 1 file(s)"]),
    ("a missing image",
     {"README.md": "![main frame](docs/images/main-en.png)\n"},
     1, ["README.md:1: docs/images/main-en.png: no such file"]),
    ("a file under docs/ links from its own folder",
     {"docs/testing.md": "[back](../README.md) [shot](images/a.png) [wrong](docs/images/a.png)\n",
      "README.md": "", "docs/images/a.png": ""},
     1, ["docs/testing.md:1: docs/images/a.png: no such file"]),
    ("places named by headings, here and in another file; other schemes are left alone",
     {"README.md": "# Commands\n[a](docs/a.md#heap-check) [b](#commands) [c](https://example.org/x.md#y)\n"
                   "[d](mailto:someone@example.org) [e](docs/a.md?plain=1)\n",
      "docs/a.md": "## Heap check\n"},
     0, ["5 link(s) in 2 file(s), none broken"]),
    ("a place no heading names, here and in another file",
     {"README.md": "# Commands\n\n[a](docs/a.md#heap-checks)\n[b](#command)\n",
      "docs/a.md": "## Heap check\n"},
     1, ["README.md:3: docs/a.md#heap-checks: no such heading", "README.md:4: #command: no such heading"]),
    ("headings named as the web view names them",
     {"README.md": "[a](docs/p.md#the-player-librarys-walls-qdplay_play_bench)\n"
                   "[b](docs/p.md#conversion-export-of-qdplay-export_benchsh)\n"
                   "[c](docs/p.md#figures) [d](docs/p.md#figures-1) [e](docs/p.md#see-the-readme)\n"
                   "[f](docs/p.md#kept) [g](docs/p.md#%E6%B5%8B%E8%AF%95)\n",
      "docs/p.md": "## The player library's walls: `qdplay_play_bench`\n### Figures\n"
                   "## Conversion export of `QDPlay`: `export_bench.sh` ##\n### Figures\n"
                   "## See [the README](../README.md)\n<a id=\"kept\"></a>\n## 测试\n```\n# not a heading\n```\n"},
     0, ["8 link(s) in 2 file(s), none broken"]),
    ("a heading inside a code block names no place",
     {"README.md": "```\n# Commands\n```\n[b](#commands)\n"},
     1, ["README.md:4: #commands: no such heading"]),
    ("a place in a file that is not Markdown is not looked for",
     {"README.md": "[a](tools/x.py#L10)\n", "tools/x.py": ""},
     0, ["1 link(s) in 1 file(s), none broken"]),
    ("code blocks and code spans are not read",
     {"README.md": "```\n[x](missing.md)\n```\n~~~~\n[y](gone.md)\n~~~~\n"
                   "Write `[z](none.md)` or ``[w](no.md)``.\n"},
     0, ["0 link(s) in 1 file(s), none broken"]),
    ("a link right after a code block is read",
     {"README.md": "```sh\nls\n```\n[after](after.md)\n"},
     1, ["README.md:4: after.md: no such file"]),
    ("links by reference",
     {"README.md": "[the guide][g]\n\n[g]: docs/guide.md\n [h]: <docs/with space.md>\n",
      "docs/with space.md": ""},
     1, ["README.md:3: docs/guide.md: no such file"]),
    ("HTML tags' src and href",
     {"README.md": '<img src="docs/images/a.png" width="300"> <a href=\'docs/b.md\'>b</a>\n',
      "docs/images/a.png": ""},
     1, ["README.md:1: docs/b.md: no such file"]),
    ("an image inside a link: both are read",
     {"README.md": "[![small](docs/images/s.png)](docs/images/big.png)\n", "docs/images/s.png": ""},
     1, ["README.md:1: docs/images/big.png: no such file"]),
    ("a link that leaves the tree",
     {"README.md": "[shared](../shared/ARCHITECTURE.md)\n"},
     1, ["README.md:1: ../shared/ARCHITECTURE.md: outside the tree"]),
    ("percent-encoded names and parentheses in a name",
     {"README.md": "[a](docs/with%20space.md) [b](docs/f(1).md)\n",
      "docs/with space.md": "", "docs/f(1).md": ""},
     0, ["2 link(s) in 3 file(s), none broken"]),
    ("an empty link",
     {"README.md": "[nothing]()\n"},
     1, ["README.md:1: : empty link"]),
    ("files outside README.md and docs/ are not read",
     {"README.md": "", "platform/x/README.md": "[gone](gone.md)\n", "docs/notes.txt": "[gone](gone.md)\n"},
     0, ["0 link(s) in 1 file(s), none broken"]),
]


class DocLinks(unittest.TestCase):
    def test_cases(self):
        for name, files, code, present in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w", encoding="utf-8") as f:
                        f.write(text)
                run = subprocess.run([sys.executable, SCRIPT, "--root", root],
                                     capture_output=True, text=True)
                lines = run.stdout.splitlines()
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                for line in present:
                    self.assertIn(line, lines)


if __name__ == "__main__":
    unittest.main()
