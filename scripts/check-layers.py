#!/usr/bin/env python3
"""Checks that the folders stay layers.

Usage: scripts/check-layers.py [SOURCE_DIR] [--cmake CMAKE]

1. Link lines: configures the tree once in a scratch folder with `cmake --graphviz`, and
   fails when a first-party target links a target of its own rank or above (other than one of
   its own folder), when a first-party target is missing from LAYERS below, or when a target
   that must stay Qt Core only reaches Qt Gui, Widgets or Print Support through any chain of
   links.
2. Include lines: fails when a source file includes a first-party header of a layer that it
   may not link (tests/ and bench/ may include everything).

Every finding is printed as one line; the exit status is 1 when there is any, 2 when the
check itself cannot run.
"""
import os
import re
import subprocess
import sys
import tempfile

# Layer name -> (rank, source folder, targets). A target may link the targets of lower ranks
# and those of its own layer; never a sibling of the same rank or anything above.
LAYERS = {
    "platform": (0, "platform", ["colvane_platform"]),
    "forms": (0, "forms", ["colvane_forms", "colvane_forms_resources_1"]),
    "engine": (1, "engine", ["colvane_engine"]),
    "ui": (1, "ui", ["colvane_ui"]),
    "preview-model": (1, "preview/model", ["colvane_preview_model"]),
    "printing": (2, "printing", ["colvane_printing"]),
    "report": (2, "report", ["colvane_report"]),
    "ui-widgets": (3, "ui/widgets", ["colvane_ui_widgets"]),
    "preview": (4, "preview", ["colvane_preview"]),
    "app": (5, "app", ["colvane_app", "colvane_demo"]),
    "capi": (5, "capi", ["colvane_library"]),
    "tools": (6, "tools", ["colvane-run"]),
}

# Targets that must link nothing of Qt but Core, directly or through others.
CORE_ONLY = ["colvane_platform", "colvane_forms", "colvane_ui", "colvane_preview_model"]
ABOVE_CORE = ["Qt6::Gui", "Qt6::Widgets", "Qt6::PrintSupport"]

# First-party targets that are not layers: build settings, tests and benchmarks.
NOT_LAYERS = re.compile(r"^(colvane_warnings|tst_.*|bench_.*|.*_screenshots|colvane_.*(support|testtools))$")

EDGE = re.compile(r'^\s*"node\d+" -> "node\d+".*// (\S+) -> (\S+)\s*$')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of_target(name):
    for layer, (_, _, targets) in LAYERS.items():
        if name in targets:
            return layer
    return None


def layer_of_path(path):
    """The layer of a file or header path relative to the source folder (longest folder wins)."""
    best = None
    for layer, (_, folder, _) in LAYERS.items():
        if path.startswith(folder + "/") and (best is None or len(folder) > len(LAYERS[best][1])):
            best = layer
    return best


def may_use(user, used):
    if user == used:
        return True
    return LAYERS[used][0] < LAYERS[user][0]


def link_edges(source, cmake):
    with tempfile.TemporaryDirectory(prefix="colvane-layers-") as scratch:
        dot = os.path.join(scratch, "targets.dot")
        run = subprocess.run(
            [cmake, "-S", source, "-B", os.path.join(scratch, "build"), "-G", "Ninja",
             "--graphviz=" + dot],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0 or not os.path.exists(dot):
            sys.stderr.write("check-layers: cmake could not configure the tree:\n" + run.stderr)
            sys.exit(2)
        edges = {}
        with open(dot, encoding="utf-8") as f:
            for line in f:
                m = EDGE.match(line)
                if m:
                    edges.setdefault(m.group(1), set()).add(m.group(2))
        return edges


def reachable(edges, start):
    seen, todo = set(), [start]
    while todo:
        for nxt in edges.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def check_links(edges):
    findings = []
    first_party = {n for n in edges if n.startswith("colvane")} | {
        d for ds in edges.values() for d in ds if d.startswith("colvane")}
    for name in sorted(first_party):
        if NOT_LAYERS.match(name):
            continue
        user = layer_of_target(name)
        if user is None:
            findings.append(f"target {name} belongs to no layer (add it to LAYERS in "
                            "scripts/check-layers.py)")
            continue
        for dep in sorted(edges.get(name, ())):
            used = layer_of_target(dep)
            if used is not None and not may_use(user, used):
                findings.append(f"target {name} ({user}) links {dep} ({used}), a layer "
                                "that is not below it")
    for name in CORE_ONLY:
        reached = reachable(edges, name)
        for qt in ABOVE_CORE:
            if qt in reached:
                findings.append(f"target {name} must use Qt Core only but links {qt}")
    return findings


def check_includes(source):
    findings = []
    for folder, _, files in os.walk(source):
        rel_folder = os.path.relpath(folder, source)
        top = rel_folder.split(os.sep)[0]
        if top in ("build", "tests", "bench", ".git") or top.startswith("build-"):
            continue
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, file)).replace(os.sep, "/")
            user = layer_of_path(rel)
            if user is None:
                continue
            with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    used = layer_of_path(m.group(1))
                    if used is not None and not may_use(user, used):
                        findings.append(f"{rel}:{number}: includes {m.group(1)} ({used}), a "
                                        f"layer that {user} may not use")
    return findings


def main(argv):
    args = list(argv)
    cmake = "cmake"
    if "--cmake" in args:
        i = args.index("--cmake")
        cmake = args[i + 1]
        del args[i:i + 2]
    source = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    findings = check_links(link_edges(source, cmake)) + check_includes(source)
    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    print("check-layers: every link and include points to a layer below")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
