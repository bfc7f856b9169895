#!/usr/bin/env python3
"""include_floors.py on small trees of its own: which includes count as upward, how an
include is read as a file, and what it leaves out."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "include_floors.py")

# name, files (path -> text), exit code, lines the output holds, lines it must not hold
CASES = [
    ("a control reaching into the shell",
     {"client/controls/button.h": '#include "main_frame.h"\n', "client/shell/main_frame.h": ""},
     1, ["client/controls -> client/shell  (1)  UPWARD",
         "  client/controls/button.h includes client/shell/main_frame.h"], []),
    ("a control on the application object of the base runs downward",
     {"client/controls/button.h": '#include "vistrel_app.h"\n', "client/core/vistrel_app.h": ""},
     0, ["client/controls -> client/core  (1)"], ["UPWARD"]),
    ("a page reaching into the shell",
     {"client/preview/wall.cpp": '#include "main_toolbar.h"\n', "client/shell/main_toolbar.h": ""},
     1, ["client/preview -> client/shell  (1)  UPWARD"], []),
    ("the base of client/core reaching into controls",
     {"client/core/helpers.cpp": '#include "button.h"\n', "client/controls/button.h": ""},
     1, ["client/core -> client/controls  (1)  UPWARD"], []),
    ("a page on controls and the base runs downward",
     {"client/preview/wall.cpp": '#include "button.h"\n#include "client_messages.h"\n',
      "client/controls/button.h": "", "client/core/client_messages.h": ""},
     0, ["client/preview -> client/controls  (1)", "client/preview -> client/core  (1)"], ["UPWARD"]),
    ("the shell on a page runs downward",
     {"client/shell/main_frame.cpp": '#include "wall.h"\n', "client/preview/wall.h": ""},
     0, ["client/shell -> client/preview  (1)"], ["UPWARD"]),
    ("platform reaching into the player",
     {"platform/hisi/frames.cpp": '#include "qdplay/net_frame.h"\n',
      "player/core/include/qdplay/net_frame.h": ""},
     1, ["platform -> player  (1)  UPWARD"], []),
    ("platform on common runs downward",
     {"platform/dremlib/dremlib.h": '#include "vistrel/date_time.h"\n',
      "common/include/vistrel/date_time.h": ""},
     0, ["platform -> common  (1)"], ["UPWARD"]),
    ("pages reaching into each other are listed, not failed",
     {"client/playback/list.h": '#include "tree_panel.h"\n', "client/emap/tree_panel.h": ""},
     0, ["client/playback -> client/emap  (1)  sideways",
         "  client/playback/list.h includes client/emap/tree_panel.h"], ["UPWARD"]),
    ("a file of the includer's own folder or node is read first",
     {"client/controls/names.cpp": '#include "main_frame.h"\n', "client/controls/main_frame.h": "",
      "client/shell/main_frame.h": ""},
     0, [], ["client/controls -> client/shell"]),
    ("a relative path is read from the includer's folder",
     {"client/controls/sub/a.cpp": '#include "../../shell/main_frame.h"\n', "client/shell/main_frame.h": ""},
     1, ["client/controls -> client/shell  (1)  UPWARD"], []),
    ("a name two nodes hold is no arrow",
     {"client/controls/a.cpp": '#include "shared.h"\n', "client/core/shell_x/shared.h": "",
      "client/preview/shared.h": ""},
     0, [], ["client/controls ->"]),
    ("tests and benchmarks may include any floor",
     {"client/controls/tests/button_test.cpp": '#include "main_frame.h"\n',
      "client/controls/slider_test.cpp": '#include "main_frame.h"\n',
      "client/controls/bench/b.cpp": '#include "main_frame.h"\n',
      "tests/rig/rig.cpp": '#include "main_frame.h"\n',
      "client/shell/main_frame.h": ""},
     0, ["tests -> client/shell  (1)"], ["UPWARD", "client/controls ->"]),
    ("system and unknown includes are ignored",
     {"client/controls/a.cpp": '#include <windows.h>\n#include "gtest/gtest.h"\n'},
     0, [], ["->"]),
]


class IncludeFloors(unittest.TestCase):
    def test_cases(self):
        for name, files, code, present, absent in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    full = os.path.join(root, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "w", encoding="utf-8") as f:
                        f.write(text)
                dot = os.path.join(root, "graph.dot")
                run = subprocess.run([sys.executable, SCRIPT, "--root", root, "--dot", dot],
                                     capture_output=True, text=True)
                lines = run.stdout.splitlines()
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                for line in present:
                    self.assertIn(line, lines)
                for part in absent:
                    self.assertFalse(any(part in l for l in lines), f"{part!r} in {run.stdout}")
                with open(dot, encoding="utf-8") as f:
                    graph = f.read()
                self.assertEqual(code == 1, "color=red" in graph)

    def test_the_tree_has_no_upward_arrow(self):
        run = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotIn("UPWARD", run.stdout)


if __name__ == "__main__":
    unittest.main()
