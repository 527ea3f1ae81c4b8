#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the reference part of colvane(3) from docs/methods.md, the library options of
docs/options.md and docs/events.md, so that the manual page and the documents say the same.

Usage: scripts/man3.py [SOURCE_DIR] [--write | --check]

The part lies in docs/man/colvane.3 between the lines '.\\" BEGIN REFERENCE' and
'.\\" END REFERENCE'; the rest of the page (the C functions) is written by hand. --check (the
default) exits with status 1 when the part differs from what the documents give, --write
rewrites it.
"""
import os
import re
import sys

BEGIN = '.\\" BEGIN REFERENCE (made by scripts/man3.py from docs/; do not edit)'
END = '.\\" END REFERENCE'


def inline(text):
    """Markdown inline text as roff: `code` and **bold** in bold, roff's specials escaped."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    text = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", text)
    text = re.sub(r"`([^`]+)`", r"\\fB\1\\fR", text)
    return text.replace("\\|", "|")


def line(text):
    """A text line that roff does not take for a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def cells(row):
    parts = re.split(r"(?<!\\)\|", row.strip())
    return [p.strip() for p in parts[1:-1]]


def render(markdown, top_level):
    """The roff of one document: its "# " title becomes the section `top_level`, each "## "
    and "### " heading a subsection."""
    out = []
    lines = markdown.split("\n")
    i = 0
    paragraph = []

    def flush():
        if paragraph:
            out.append(line(inline(" ".join(paragraph))))
            paragraph.clear()

    while i < len(lines):
        text = lines[i]
        if text.startswith("<!--"):
            while "-->" not in lines[i]:
                i += 1
            i += 1
            continue
        if text.startswith("# "):
            flush()
            if top_level:
                out.append(".SH " + top_level)
            i += 1
            continue
        if text.startswith("## ") or text.startswith("### "):
            flush()
            title = text.split(" ", 1)[1]
            out.append('.SS "' + inline(title).replace('"', "") + '"')
            i += 1
            continue
        if text.startswith("    ") and not paragraph:
            block = []
            while i < len(lines) and (lines[i].startswith("    ") or lines[i] == ""):
                block.append(lines[i][4:])
                i += 1
            while block and block[-1] == "":
                block.pop()
            out.append(".PP")
            out.append(".nf")
            out.extend(line(b.replace("\\", "\\e").replace("-", "\\-")) for b in block)
            out.append(".fi")
            continue
        if text.startswith("|"):
            flush()
            header = cells(text)
            i += 2  # the header and its rule
            while i < len(lines) and lines[i].startswith("|"):
                row = cells(lines[i])
                out.append(".TP")
                out.append(line(inline(row[0])))
                rest = [inline(c) if len(header) == 2 else f"{inline(h)}: {inline(c)}"
                        for h, c in zip(header[1:], row[1:]) if c]
                out.append(line("; ".join(rest)))
                i += 1
            out.append(".PP")
            continue
        if text.lstrip().startswith("- "):
            flush()
            out.append(".IP \\(bu 2")
            paragraph.append(text.strip()[2:])
            i += 1
            continue
        if text.strip() == "":
            flush()
            if out and out[-1] not in (".PP",) and not out[-1].startswith(".SH") \
                    and not out[-1].startswith(".SS"):
                out.append(".PP")
            i += 1
            continue
        paragraph.append(text.strip())
        i += 1
    flush()
    while out and out[-1] == ".PP":
        out.pop()
    return out


def library_options(markdown):
    """The "Options of the library" part of docs/options.md."""
    start = markdown.index("## Options of the library")
    end = markdown.index("\n## ", start + 1)
    return markdown[start:end]


def reference(source):
    def read(relative):
        with open(os.path.join(source, relative), encoding="utf-8") as f:
            return f.read()

    out = render(read("docs/methods.md"), "METHODS")
    out += render("# Options\n\n" + library_options(read("docs/options.md")), "OPTIONS")
    out += render(read("docs/events.md"), "EVENTS")
    return "\n".join(out) + "\n"


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    source = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    page_path = os.path.join(source, "docs/man/colvane.3")
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    if BEGIN not in page or END not in page:
        print(f"{page_path}: no reference part ({BEGIN!r} ... {END!r})")
        return 2
    head, rest = page.split(BEGIN + "\n", 1)
    _, tail = rest.split(END + "\n", 1)
    wanted = head + BEGIN + "\n" + reference(source) + END + "\n" + tail
    if "--write" in argv:
        with open(page_path, "w", encoding="utf-8") as f:
            f.write(wanted)
        return 0
    if wanted != page:
        print("docs/man/colvane.3 differs from docs/methods.md, docs/options.md and "
              "docs/events.md: run scripts/man3.py --write")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
