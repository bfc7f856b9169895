#!/usr/bin/env python3
"""Makes the project's pictures, icons, sounds and data files.

Deterministic: the same script gives the same bytes. Everything is drawn here;
nothing is taken from elsewhere.  Usage: make_assets.py OUTPUT_DIR

Each art_*.py module beside this script has make(out) and draws one area's
pictures; they are run in name order after the common files below.
"""
import glob
import importlib
import os
import sys

import language_files
from imaging import ico, png, write


def app_icon(x, y, size=32):
    # A dark rounded tile with a light lens ring.
    cx = cy = (size - 1) / 2
    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
    if d > size / 2:
        return (0, 0, 0, 0)
    if size * 0.22 < d < size * 0.34:
        return (90, 200, 240, 255)
    if d <= size * 0.12:
        return (230, 240, 250, 255)
    return (28, 34, 48, 255)


def main():
    out = sys.argv[1]
    write(out, "client/vistrel.ico", ico(32, app_icon))
    language_files.make(write, out)  # client/Language/*.xml, client/Vistrel.xml
    # Fixtures of the platform tests: a picture with known corner colours, an XML file.
    write(out, "tests/quadrants.png",
          png(16, 8, lambda x, y: (255, 0, 0, 255) if x < 8 and y < 4 else
              (0, 255, 0, 128) if x >= 8 and y < 4 else (0, 0, 255, 255), alpha=True))
    write(out, "tests/sample.xml",
          '<?xml version="1.0" encoding="utf-8"?>\n'
          '<Root><Item name="first" value="1"/><Item name="second" value="2">\u4e2d\u6587</Item></Root>\n')
    here = os.path.dirname(os.path.abspath(__file__))
    for path in sorted(glob.glob(os.path.join(here, "art_*.py"))):
        importlib.import_module(os.path.splitext(os.path.basename(path))[0]).make(out)


if __name__ == "__main__":
    main()
