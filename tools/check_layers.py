#!/usr/bin/env python3
"""Checks the quoted #include lines under src/ against the table of allowed module edges.

The table (tools/layers.txt) names every module (a folder, or a single file, below src/)
and the modules it may include. Allowed edges are transitive: a module may include
whatever the modules it names may include. The table itself must be free of cycles, so
the code cannot form one either.

A file belongs to the module with the longest matching folder; an include resolves the
same way; only includes of files under src/ count (generated headers live in the build
folder). Includes inside one module are always allowed, and test files (`*_test.cpp`)
may also include the shared test helpers of `testing`.

Usage: check_layers.py [--src DIR] [--table FILE]
Exit status 1 with one line per refused edge ("file:line: module -> module (include)").
"""

import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".cpp", ".h", ".inc")
TEST_HELPERS = "testing"


def read_table(path):
    """Module -> list of named dependencies ("*" for anything), in file order."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" not in line:
                raise SystemExit(f"{path}:{number}: expected 'module: dependencies'")
            name, deps = line.split(":", 1)
            name = name.strip().strip("/")
            if name in table:
                raise SystemExit(f"{path}:{number}: module {name} listed twice")
            table[name] = deps.split()
    for name, deps in table.items():
        for dep in deps:
            if dep != "*" and dep not in table:
                raise SystemExit(f"{path}: module {name} names unknown module {dep}")
    return table


def closure(table):
    """Module -> set of modules it may include (itself excluded), or None for anything.

    Refuses a table whose edges form a cycle, naming it."""
    reach = {}
    state = {}

    def visit(name, trail):
        if state.get(name) == "done":
            return reach[name]
        if state.get(name) == "open":
            cycle = trail[trail.index(name):] + [name]
            raise SystemExit("layers table has a cycle: " + " -> ".join(cycle))
        state[name] = "open"
        deps = table[name]
        if "*" in deps:
            result = None
        else:
            result = set()
            for dep in deps:
                below = visit(dep, trail + [name])
                result.add(dep)
                if below is not None:
                    result |= below
        state[name] = "done"
        reach[name] = result
        return result

    for name in table:
        if "*" in table[name]:
            continue
        visit(name, [])
    for name in table:
        if "*" in table[name]:
            reach[name] = None
    return reach


def module_of(relpath, modules):
    """The longest table entry that is relpath itself or one of its folders."""
    best = None
    for name in modules:
        if relpath == name or relpath.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--src", default=os.path.join(here, "..", "src"))
    parser.add_argument("--table", default=os.path.join(here, "layers.txt"))
    args = parser.parse_args()

    table = read_table(args.table)
    reach = closure(table)
    src = os.path.normpath(args.src)
    problems = []

    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, file)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            owner = module_of(rel, table)
            if owner is None:
                problems.append(f"src/{rel}: no module row in the layers table")
                continue
            allowed = reach[owner]
            is_test = file.endswith("_test.cpp")
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    # Only headers of src/ count: a name beside the including file, a
                    # generated header in the build folder or a library's is none of ours.
                    if not os.path.isfile(os.path.join(src, target)):
                        continue
                    dep = module_of(target, table)
                    if dep is None:
                        problems.append(f"src/{rel}:{number}: include of unknown module ({target})")
                    elif dep == owner or allowed is None or dep in allowed:
                        continue
                    elif is_test and dep == TEST_HELPERS:
                        continue
                    else:
                        problems.append(f"src/{rel}:{number}: {owner} -> {dep} ({target})")

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layers; allowed edges: {args.table}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
