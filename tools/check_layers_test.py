#!/usr/bin/env python3
"""Tests of check_layers.py over a small tree: the checker must refuse what it is for."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

TABLE = """\
core:
lib: core
vault/model: lib
vault/edit: vault/model
shell: *
"""


class CheckLayers(unittest.TestCase):
    HEADERS = {"core/c.h": "", "vault/model/b.h": "", "vault/edit/a.h": ""}

    def run_check(self, files, table=TABLE):
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, "src")
            for path, text in {**self.HEADERS, **files}.items():
                full = os.path.join(src, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
            with open(os.path.join(root, "layers.txt"), "w") as f:
                f.write(table)
            r = subprocess.run([sys.executable, CHECK, "--src", src, "--table", os.path.join(root, "layers.txt")],
                               capture_output=True, text=True)
            return r.returncode, r.stdout + r.stderr

    def test_edges_down_the_table_pass_transitively(self):
        code, out = self.run_check({
            "vault/edit/a.cpp": '#include "vault/edit/a.h"\n#include "vault/model/b.h"\n#include "core/c.h"\n',
            "shell/main.cpp": '#include "vault/edit/a.h"\n',
            "lib/t_test.cpp": '#include <gtest/gtest.h>\n#include "velto/generated.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_an_upward_include_fails_naming_the_edge(self):
        code, out = self.run_check({"vault/model/b.cpp": '#include "core/c.h"\n  #  include "vault/edit/a.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("src/vault/model/b.cpp:2: vault/model -> vault/edit (vault/edit/a.h)", out)

    def test_a_folder_without_a_row_and_a_table_cycle_are_refused(self):
        code, out = self.run_check({"newmod/x.cpp": '#include "core/c.h"\n'})
        self.assertEqual(code, 1)
        self.assertIn("src/newmod/x.cpp: no module row", out)
        code, out = self.run_check({}, table="core: lib\nlib: core\n")
        self.assertNotEqual(code, 0)
        self.assertIn("cycle", out)


if __name__ == "__main__":
    unittest.main()
