#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the folders stay layers.

Usage: scripts/check-layers.py [SOURCE_DIR] [--cmake CMAKE]

1. Link lines: configures the tree once in a scratch folder with `cmake --graphviz`, and
   fails when a first-party target links a target of its own rank or above (other than one of
   its own folder), when a first-party target is missing from LAYERS below, or when a target
   that must stay Qt Core only reaches Qt Gui, Widgets or Print Support through any chain of
   links.
2. Include lines: fails when a source file includes a first-party header of a layer that it
   may not link (tests/ and bench/ may include everything).
3. ARCHITECTURE.md: fails when the arrows of its layer diagram differ from the link lines
   (`-->` PUBLIC, `..>` PRIVATE, between first-party targets), when a layer has no box or no
   row in its file table, when a file of a folder in the table is named in no row, or when a
   row names a file (or a glob such as `profile.*`) that matches nothing, or when a source
   file starts a thread or keeps thread storage (std::thread, QThreadPool, QtConcurrent,
   thread_local, ...) that its table of threads does not name. Each finding says what to add
   or remove.

Every finding is printed as one line; the exit status is 1 when there is any, 2 when the
check itself cannot run.
"""
import fnmatch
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
    "capi": (5, "capi", ["colvane_library"]),
    "app": (6, "app", ["colvane_app", "colvane_demo"]),
    "tools": (6, "tools", ["colvane-run"]),
}

# Targets that must link nothing of Qt but Core, directly or through others.
CORE_ONLY = ["colvane_platform", "colvane_forms", "colvane_ui", "colvane_preview_model"]
ABOVE_CORE = ["Qt6::Gui", "Qt6::Widgets", "Qt6::PrintSupport"]

# First-party targets that are not layers: build settings, tests and benchmarks.
NOT_LAYERS = re.compile(r"^(colvane_warnings|tst_.*|bench_.*|.*_screenshots|colvane_.*(support|testtools))$")

EDGE = re.compile(r'^\s*"node\d+" -> "node\d+"\s*(\[[^]]*\])?\s*// (\S+) -> (\S+)\s*$')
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
        with open(dot, encoding="utf-8") as f:
            return parse_graphviz(f.read())


def parse_graphviz(text):
    """{target: {dependency: kind}} from `cmake --graphviz`, kind "-->" for a PUBLIC link
    (a plain edge), "..>" for a PRIVATE one (dotted) and "interface" for INTERFACE (dashed)."""
    edges = {}
    for line in text.splitlines():
        m = EDGE.match(line)
        if m:
            style = m.group(1) or ""
            kind = "..>" if "dotted" in style else "interface" if "dashed" in style else "-->"
            edges.setdefault(m.group(2), {})[m.group(3)] = kind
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


def program_sources(source):
    """(path from the source folder, lines) of every C++ file of the program: outside build
    folders, tests/ and bench/."""
    for folder, _, files in os.walk(source):
        rel_folder = os.path.relpath(folder, source)
        top = rel_folder.split(os.sep)[0]
        if top in ("build", "tests", "bench", ".git") or top.startswith("build-"):
            continue
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            rel = os.path.normpath(os.path.join(rel_folder, file)).replace(os.sep, "/")
            with open(os.path.join(folder, file), encoding="utf-8", errors="replace") as f:
                yield rel, f.read().splitlines()


def check_includes(source):
    findings = []
    for rel, lines in program_sources(source):
        user = layer_of_path(rel)
        if user is None:
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            used = layer_of_path(m.group(1))
            if used is not None and not may_use(user, used):
                findings.append(f"{rel}:{number}: includes {m.group(1)} ({used}), a "
                                f"layer that {user} may not use")
    return findings


# --- ARCHITECTURE.md -----------------------------------------------------------------------

ARROW = re.compile(r"(-->|\.\.>)")
# Names of the link lines that the diagram may use besides a target's own name.
ALIASES = {"Colvane::colvane": "colvane_library"}
# Folders of the file table that describe rather than list (their files are not checked).
DESCRIBED_FOLDERS = ("tests/", "bench/", "docs/")
FILE_NAME = re.compile(r"`([^`\s]+)`|(?<![\w./*-])([\w-]+(?:\.\*|\*|\.(?:cpp|h|c|json|py|sh|in)))(?![\w*])")


def diagram_boxes(text):
    """The boxes of the first code block after "## Layers", each as its lines' joined text,
    read by column so that boxes side by side stay apart."""
    section = text.split("## Layers", 1)[-1]
    block = section.split("```", 2)
    if len(block) < 3:
        return []
    boxes, open_boxes = [], {}
    for line in block[1].splitlines():
        for col, ch in enumerate(line):
            if ch == "┌":
                open_boxes[col] = []
            elif ch == "└" and col in open_boxes:
                boxes.append(" ".join(open_boxes.pop(col)))
        bars = [col for col, ch in enumerate(line) if ch == "│"]
        for left, right in zip(bars[0::2], bars[1::2]):
            if left in open_boxes:
                open_boxes[left].append(line[left + 1:right].strip())
    return [" ".join(box.split()) for box in boxes]


def resolve_target(name):
    name = ALIASES.get(name, name)
    for _, _, targets in LAYERS.values():
        for target in targets:
            if name in (target, target.removeprefix("colvane_")):
                return target
    return None


def box_arrows(box):
    """(layer, {(target, dependency): kind}, findings) of one box: its folder is its first
    word ending in "/"; its arrows start at the first `-->` or `..>`, as clauses separated
    by ";", each "[TARGET] --> a, b ..> c" (TARGET defaults to the layer's first target)."""
    folder = next((w for w in box.split() if w.endswith("/")), "")
    layer = next((n for n, (_, f, _) in LAYERS.items() if f + "/" == folder), None)
    if layer is None:
        return None, {}, [f"ARCHITECTURE.md: a diagram box names no layer folder: {box[:60]}..."]
    first = ARROW.search(box)
    arrows, findings = {}, []
    if first is None:
        return layer, arrows, findings
    for clause in box[first.start():].split(";"):
        parts = ARROW.split(clause.strip())
        subject = parts[0].strip() or LAYERS[layer][2][0]
        source = resolve_target(subject)
        if source is None:
            findings.append(f"ARCHITECTURE.md: the {folder} box draws arrows from {subject!r}, "
                            "which is no target of LAYERS")
            continue
        for kind, names in zip(parts[1::2], parts[2::2]):
            for name in (n.strip() for n in names.split(",")):
                dep = resolve_target(name)
                if dep is None:
                    findings.append(f"ARCHITECTURE.md: the {folder} box draws {subject} {kind} "
                                    f"{name}, which is no target of LAYERS")
                else:
                    arrows[(source, dep)] = kind
    return layer, arrows, findings


def short(target):
    return target.removeprefix("colvane_")


def check_diagram(text, edges):
    findings, drawn, boxed = [], {}, set()
    for box in diagram_boxes(text):
        layer, arrows, found = box_arrows(box)
        findings += found
        if layer is not None:
            boxed.add(layer)
            drawn.update({pair: (kind, layer) for pair, kind in arrows.items()})
    for layer, (_, folder, targets) in LAYERS.items():
        if layer not in boxed:
            findings.append(f"ARCHITECTURE.md: the layer diagram has no box for {folder}/ "
                            f"({', '.join(targets)}); add one with its arrows")
    linked = {}
    for source, deps in edges.items():
        if layer_of_target(source) is None:
            continue
        for dep, kind in deps.items():
            if kind in ("-->", "..>") and layer_of_target(dep) is not None:
                linked[(source, dep)] = kind
    for (source, dep), kind in sorted(linked.items()):
        folder = LAYERS[layer_of_target(source)][1] + "/"
        subject = "" if source == LAYERS[layer_of_target(source)][2][0] else f"{source} "
        drawn_kind = drawn.get((source, dep), (None,))[0]
        if drawn_kind is None:
            findings.append(f"ARCHITECTURE.md: the {folder} box lacks the link {source} {kind} "
                            f"{dep}; add `{subject}{kind} {short(dep)}` to its arrows")
        elif drawn_kind != kind:
            findings.append(f"ARCHITECTURE.md: the {folder} box draws {source} {drawn_kind} {dep}"
                            f", but the link is {'PUBLIC' if kind == '-->' else 'PRIVATE'}; "
                            f"write `{subject}{kind} {short(dep)}`")
    for (source, dep), (kind, layer) in sorted(drawn.items()):
        if (source, dep) not in linked:
            findings.append(f"ARCHITECTURE.md: the {LAYERS[layer][1]}/ box draws {source} {kind} "
                            f"{dep}, which no link line makes; remove `{short(dep)}` from it")
    return findings


def file_table(text):
    """[(folder, [file names and globs])] of the table under "## Where things live"."""
    section = text.split("## Where things live", 1)[-1].split("\n## ", 1)[0]
    rows = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 4 or not cells[0].endswith("/"):
            continue
        names = [m.group(1) or m.group(2) for m in FILE_NAME.finditer(cells[3])]
        rows.append((cells[0], names))
    return rows


def listed_files(source, folder):
    path = os.path.join(source, folder)
    return sorted(f for f in os.listdir(path)
                  if os.path.isfile(os.path.join(path, f)) and f != "CMakeLists.txt"
                  and not f.startswith(".") and not f.endswith((".pyc", ".pyo")))


def check_file_table(text, source):
    findings = []
    rows = file_table(text)
    folders = {folder for folder, _ in rows}
    for layer, (_, folder, _) in LAYERS.items():
        if folder + "/" not in folders:
            findings.append(f"ARCHITECTURE.md: the file table has no row for {folder}/ (layer "
                            f"{layer}); add one naming its files")
    for folder, names in rows:
        if folder in DESCRIBED_FOLDERS or not os.path.isdir(os.path.join(source, folder)):
            continue
        files = listed_files(source, folder)
        for name in names:
            if not any(fnmatch.fnmatchcase(f, name) for f in files):
                findings.append(f"ARCHITECTURE.md: the {folder} row names {name}, which matches "
                                f"no file in {folder}; remove it or correct it")
        unnamed = {}
        for f in files:
            if not any(fnmatch.fnmatchcase(f, name) for name in names):
                stem = f.split(".", 1)[0] + ".*" if "." in f else f"`{f}`"
                unnamed.setdefault(stem, []).append(folder + f)
        for stem, paths in unnamed.items():
            findings.append(f"ARCHITECTURE.md: {', '.join(paths)} named in no row of the file "
                            f"table; add `{stem}` (what it is) to the {folder} row")
    return findings


# A thread started or thread storage kept: what the "## Threads" table must name.
THREAD_MECHANISM = re.compile(
    r"std::thread\b(?!::id)|std::jthread|std::async|\bQThreadPool\b|QtConcurrent::"
    r"|\bthread_local\b|public\s+QThread\b|pthread_create")
THREAD_NAMED = re.compile(r"([A-Za-z0-9_]+(?:/[A-Za-z0-9_]+)+)\.(?:\*|cpp|h)")


def check_threads(text, source):
    """Every first-party source file with a thread mechanism is named (as folder/stem.cpp,
    .h or .*) in the section "## Threads"."""
    section = text.split("\n## Threads", 1)[-1].split("\n## ", 1)[0]
    named = set(THREAD_NAMED.findall(section))
    findings = []
    for rel, lines in program_sources(source):
        code = "\n".join(line.split("//", 1)[0] for line in lines)
        m = THREAD_MECHANISM.search(code)
        if m and rel.rsplit(".", 1)[0] not in named:
            findings.append(f"ARCHITECTURE.md: {rel} uses {m.group(0).strip()}, and the table "
                            f"of threads names it nowhere; add a row (or the file to its row): "
                            f"which thread, who owns it, how long it lives, what it may touch")
    return findings


def check_architecture(source, edges):
    path = os.path.join(source, "ARCHITECTURE.md")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        return [f"ARCHITECTURE.md cannot be read: {e}"]
    return (check_diagram(text, edges) + check_file_table(text, source) +
            check_threads(text, source))


def main(argv):
    args = list(argv)
    cmake = "cmake"
    if "--cmake" in args:
        i = args.index("--cmake")
        cmake = args[i + 1]
        del args[i:i + 2]
    source = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    edges = link_edges(source, cmake)
    findings = check_links(edges) + check_includes(source) + check_architecture(source, edges)
    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    print("check-layers: every link and include points to a layer below, and ARCHITECTURE.md "
          "draws and lists them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
