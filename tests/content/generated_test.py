#!/usr/bin/env python3
"""Runs every content generator on a copy of content/ and fails on any file that comes out
different, naming the files and the generator to change instead."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

GENERATORS = ["level/tools/make_level_content.py", "ui/tools/make_menu_content.py"]


def changed_files(a, b):
    out = []
    for dirpath, _, files in os.walk(b):
        for name in files:
            new = os.path.join(dirpath, name)
            rel = os.path.relpath(new, b)
            old = os.path.join(a, rel)
            if not os.path.exists(old) or not filecmp.cmp(old, new, shallow=False):
                out.append(rel)
    return sorted(out)


def main():
    root = sys.argv[1]
    content = os.path.join(root, "content")
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "content")
        shutil.copytree(content, copy)
        for gen in GENERATORS:
            subprocess.run([sys.executable, os.path.join(root, gen), copy], check=True,
                           stdout=subprocess.DEVNULL)
        changed = changed_files(content, copy)
    if changed:
        print("generated content differs from its generators (edit the generator, then run it):")
        for rel in changed:
            print("  content/" + rel)
        return 1
    print("generated content matches %d generators" % len(GENERATORS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
