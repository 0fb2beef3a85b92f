#!/usr/bin/env python3
"""Runs scripts/layers over small made-up trees: it must pass a one-way tree and name every
include or CMake dependency that goes up."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/layers")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        p = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return p.returncode, p.stdout


CLEAN = {
    "game_data/GlobalData.h": "#pragma once\n",
    "progress/CMakeLists.txt": "deadeye_library(game_progress SOURCES a.cpp DEPS engine_core)\n",
    "level/CMakeLists.txt": "deadeye_library(game_level\n  SOURCES b.cpp\n  DEPS engine_ui game_progress)\n",
    "level/GameManager.cpp": '#include "level/GameManager.h"\n#include "progress/DataManager.h"\n',
    "ui/WinDialog.cpp": '#include "level/GameManager.h"\n',
    "engine/core/core.cpp": '#include "engine/core/core.h"\n',
}


class Layers(unittest.TestCase):
    def test_a_one_way_tree_passes(self):
        code, out = run(CLEAN)
        self.assertEqual(code, 0, out)

    def test_an_include_going_up_is_named_with_file_and_line(self):
        code, out = run({**CLEAN, "progress/DataManager.cpp": '// x\n#include "level/GameManager.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("progress/DataManager.cpp:2: progress/ includes level/", out)

    def test_a_sibling_is_not_below(self):
        code, out = run({**CLEAN, "zombies/Enemy.cpp": '#include "progress/DataManager.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("zombies/ includes progress/", out)

    def test_a_cmake_dependency_going_up_is_named(self):
        code, out = run({**CLEAN, "progress/CMakeLists.txt":
                         "deadeye_library(game_progress SOURCES a.cpp DEPS engine_core game_level)\n"})
        self.assertEqual(code, 1)
        self.assertIn("progress/ depends on game_level (level/)", out)

    def test_the_engine_includes_no_game_folder(self):
        code, out = run({**CLEAN, "engine/core/core.cpp": '#include "game_data/GlobalData.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("the engine includes the game folder game_data/", out)


if __name__ == "__main__":
    unittest.main()
