# SPDX-License-Identifier: MIT
"""scripts/check-layers.py's check of ARCHITECTURE.md: the diagram's arrows against link
lines, and the file table against a folder's files."""
import importlib.util
import os

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SPEC = importlib.util.spec_from_file_location(
    "check_layers", os.path.join(HERE, "..", "..", "scripts", "check-layers.py"))
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)

# Two boxes side by side, then one below: app/ (with the demo's clause) beside tools/.
DIAGRAM = """## Layers

```
 ┌──────────────────────────────────┐ ┌──────────────────────┐
 │ app/  colvane_app, colvane_demo  │ │ tools/  colvane-run  │
 │ --> report  ..> forms;           │ │ ..> library          │
 │ colvane_demo ..> app             │ │                      │
 └──────────────────────────────────┘ └──────────────────────┘
 ┌─────────────────────────────────────────────────────────────┐
 │ report/  colvane_report --> engine, ui                      │
 └─────────────────────────────────────────────────────────────┘
```
"""

LINKS = {
    "colvane_app": {"colvane_report": "-->", "colvane_forms": "..>", "Qt6::Core": "-->"},
    "colvane_demo": {"colvane_app": "..>", "colvane_warnings": "..>"},
    "colvane-run": {"colvane_library": "..>"},
    "colvane_report": {"colvane_engine": "-->", "colvane_ui": "-->"},
}


def diagram_findings(diagram, links):
    # Only the layers drawn here are asked for a box.
    return [f for f in check.check_diagram(diagram, links) if "has no box" not in f]


def test_boxes_side_by_side_are_read_apart():
    boxes = check.diagram_boxes(DIAGRAM)
    assert boxes[0].startswith("app/") and "library" not in boxes[0]
    assert boxes[1] == "tools/ colvane-run ..> library"
    assert diagram_findings(DIAGRAM, LINKS) == []


@pytest.mark.parametrize("links, drawn, expected", [
    ({"colvane_report": {"colvane_printing": "-->"}}, "--> engine, ui",
     "the report/ box lacks the link colvane_report --> colvane_printing; "
     "add `--> printing` to its arrows"),
    ({"colvane_report": {"colvane_ui": "..>"}}, "--> engine, ui",
     "the report/ box draws colvane_report --> colvane_ui, but the link is PRIVATE; "
     "write `..> ui`"),
    ({"colvane_report": {"colvane_engine": "-->", "colvane_ui": "-->"}}, "--> engine, ui, "
     "printing", "the report/ box draws colvane_report --> colvane_printing, which no link "
     "line makes; remove `printing` from it"),
    ({}, "--> engine, nowhere", "the report/ box draws colvane_report --> nowhere, which is no "
     "target of LAYERS"),
])
def test_arrows_that_differ_from_the_link_lines(links, drawn, expected):
    diagram = DIAGRAM.replace("--> engine, ui                     ", drawn.ljust(34))
    merged = dict(LINKS, **links)
    assert "ARCHITECTURE.md: " + expected in diagram_findings(diagram, merged)


def test_the_demo_clause_is_its_own_target():
    links = dict(LINKS, colvane_demo={"colvane_app": "-->"})
    assert diagram_findings(DIAGRAM, links) == [
        "ARCHITECTURE.md: the app/ box draws colvane_demo ..> colvane_app, but the link is "
        "PUBLIC; write `colvane_demo --> app`"]


def table(row):
    return ("## Where things live\n\n| folder | target | Qt | what |\n|---|---|---|---|\n"
            f"| platform/ | colvane_platform | Core | {row} |\n"
            "| tests/ | programs | | the folders of the layers, e.g. `whatever.cpp` |\n")


@pytest.fixture
def tree(tmp_path):
    (tmp_path / "platform").mkdir()
    (tmp_path / "tests").mkdir()
    for name in ("profile.h", "profile.cpp", "status.h", "CMakeLists.txt"):
        (tmp_path / "platform" / name).write_text("")
    return str(tmp_path)


def table_findings(row, tree):
    return [f for f in check.check_file_table(table(row), tree) if "has no row" not in f]


def test_globs_and_plain_names_cover_a_folder(tree):
    assert table_findings("profile.* (parse), status.h (Status, Result)", tree) == []


def test_a_file_the_table_does_not_name(tree):
    assert table_findings("status.h", tree) == [
        "ARCHITECTURE.md: platform/profile.cpp, platform/profile.h named in no row of the file "
        "table; add `profile.*` (what it is) to the platform/ row"]


def test_a_name_that_matches_no_file(tree):
    assert table_findings("profile.*, status.h, eventwriter.*", tree) == [
        "ARCHITECTURE.md: the platform/ row names eventwriter.*, which matches no file in "
        "platform/; remove it or correct it"]


def test_every_layer_has_a_row(tree):
    findings = check.check_file_table(table("profile.*, status.h"), tree)
    assert ("ARCHITECTURE.md: the file table has no row for capi/ (layer capi); add one naming "
            "its files") in findings


THREADS = """## Threads

| thread | started and owned by | lives | may touch |
|---|---|---|---|
| the writer (`engine/pagestore.cpp`, a `std::thread`) | the store | the store | its files |
| caches (`printing/pdfwriter.*`) | each thread | the thread | its own |

## Decisions
"""


@pytest.mark.parametrize("path, code, finding", [
    ("engine/pagestore.cpp", "m_thread = std::thread([this] { run(); });", None),
    ("printing/pdfwriter.cpp", "thread_local Compressors compressors;", None),
    ("capi/colvane_c.cpp", "std::atomic<std::thread::id> g_owner{};", None),
    ("preview/pagesearch.cpp", "// no QThreadPool here, only in a comment", None),
    ("preview/pagesearch.cpp", "m_future = QtConcurrent::run(work);", "QtConcurrent::"),
    ("report/output.cpp", "std::thread worker;", "std::thread"),
    ("capi/colvane_c.cpp", "thread_local ErrorText g_lastError;", "thread_local"),
])
def test_every_thread_mechanism_has_a_row(tmp_path, path, code, finding):
    folder, name = path.split("/")
    (tmp_path / folder).mkdir()
    (tmp_path / folder / name).write_text(code + "\n")
    findings = check.check_threads(THREADS, str(tmp_path))
    if finding is None:
        assert findings == []
    else:
        assert findings == [
            f"ARCHITECTURE.md: {path} uses {finding}, and the table of threads names it "
            "nowhere; add a row (or the file to its row): which thread, who owns it, how long it "
            "lives, what it may touch"]
