#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Where a tagged PDF's bytes go, beside the same report untagged and without PDF/A: the
benchmark's invoice report (the INI demo's five columns, 53 lines a page) through colvane-run
with --now, once by default (PDF/UA-1 + PDF/A-2b) and once with --untagged --no-pdfa, then
the tagged file taken apart by kind of object:

  content       the page content streams (compressed), and what their marked-content
                operators (BDC/BMC/EMC) add: the streams deflated again at level 1 with and
                without those operators
  objstm:KIND   the object streams' bytes shared out by kind of the objects they hold (TD,
                TH, TR, TBody, THead, page, parent-tree array, other) and their index of
                "number offset" pairs, each share in proportion to what that kind adds when
                its objects alone are deflated at level 1 (zlib's level 1 stands in for the
                writer's libdeflate level 1; the shares are estimates, the totals are exact)
  xref          the cross-reference stream
  rest          fonts, pictures, metadata, output intent, page tree, information

  bench/generation/tagbytes.py --colvane-run build/default/tools/colvane-run \\
      --bench-generation build/default/bench/generation/bench_generation [--records 100000]
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
import zlib

NOW = "2026-12-17 09:05:07"
MARKED = re.compile(rb"/[A-Za-z]+\s*(<<[^>]*>>|/[A-Za-z]+)?\s*(BDC|BMC)\s*|EMC\s*")


def run(args, records, work, extra):
    folder = os.path.join(work, "script")
    if not os.path.exists(os.path.join(folder, "run.jsonl")):
        subprocess.run([args.bench_generation, "child", "script", str(records), folder],
                       check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(work, "tagged.pdf" if not extra else "plain.pdf")
    env = dict(os.environ, XDG_CONFIG_HOME=folder, QT_QPA_PLATFORM="offscreen")
    subprocess.run([args.colvane_run, "--pdf", out, "--preview", "print", "--now", NOW] + extra
                   + [os.path.join(folder, "run.jsonl")], check=True, env=env, cwd=folder,
                   stdout=subprocess.DEVNULL)
    return out


def objects(data):
    """(number, start, end) of each top-level indirect object, in file order."""
    found = [(int(m.group(1)), m.start()) for m in re.finditer(rb"(?m)^(\d+) 0 obj\n", data)]
    ends = [s for _, s in found[1:]] + [data.rindex(b"startxref")]
    return [(n, s, e) for (n, s), e in zip(found, ends)]


def stream_of(body):
    head_end = body.index(b"stream\n")
    head = body[:head_end]
    length = int(re.search(rb"/Length (\d+)", head).group(1))
    raw = body[head_end + 7:head_end + 7 + length]
    return head, raw


def kind_of(obj):
    m = re.match(rb"<</S/(\w+)", obj)
    if m:
        return m.group(1).decode()
    if obj.startswith(b"<</Type/Page/"):
        return "page"
    if obj.startswith(b"[") and obj.rstrip().endswith(b"R]"):
        return "parent-tree array"
    return "other"


def analyse(path, pages):
    data = open(path, "rb").read()
    totals = collections.Counter()
    raw = collections.Counter()
    packed = collections.defaultdict(list)  # kind -> raw object bytes
    content_plain = 0
    content_marked_raw = 0
    content_streams = []
    for number, start, end in objects(data):
        body = data[start:end]
        head = body[:200]
        if b"/Type/ObjStm" in head:
            h, z = stream_of(body)
            plain = zlib.decompress(z)
            n = int(re.search(rb"/N (\d+)", h).group(1))
            first = int(re.search(rb"/First (\d+)", h).group(1))
            index = plain[:first].split()
            offsets = [int(index[2 * i + 1]) for i in range(n)] + [len(plain) - first]
            totals["objstm"] += len(body)
            totals["objstm: stream dictionaries and framing"] += len(body) - len(z)
            packed["index"].append(plain[:first])
            raw["index"] += first
            for i in range(n):
                obj = plain[first + offsets[i]:first + offsets[i + 1]]
                kind = kind_of(obj)
                packed[kind].append(obj)
                raw[kind] += len(obj)
        elif b"/Type/XRef" in head:
            totals["xref"] += end - start + (len(data) - end)
        elif re.match(rb"\d+ 0 obj\n<</Filter/FlateDecode/Length", body) and number > 4:
            h, z = stream_of(body)
            plain = zlib.decompress(z)
            if plain.startswith(b"/CIDInit"):
                totals["rest"] += len(body)
                continue
            content_streams.append(plain)
            totals["content"] += len(body)
        else:
            totals["rest"] += len(body)
    # What the marked content costs in the content: the streams deflated with and without it.
    with_marks = sum(len(zlib.compress(c, 1)) for c in content_streams)
    without = [MARKED.sub(b"", c) for c in content_streams]
    content_plain = sum(len(zlib.compress(c, 1)) for c in without)
    content_marked_raw = sum(len(c) for c in content_streams) - sum(len(c) for c in without)
    # The object streams' compressed bytes shared out by kind.
    deflated = {k: len(zlib.compress(b"".join(v), 1)) for k, v in packed.items()}
    z_total = totals["objstm"] - totals["objstm: stream dictionaries and framing"]
    scale = z_total / max(1, sum(deflated.values()))
    rows = []
    rows.append(("whole file", len(data), None))
    rows.append(("content streams", totals["content"], None))
    share = (with_marks - content_plain) / max(1, with_marks)
    rows.append(("  of which marked-content operators (est.)", totals["content"] * share,
                 content_marked_raw))
    rows.append(("object streams", totals["objstm"], sum(raw.values())))
    rows.append(("  stream dictionaries and framing",
                 totals["objstm: stream dictionaries and framing"], None))
    for k in sorted(packed, key=lambda k: -deflated[k]):
        rows.append((("  %s (%d objects)" % (k, len(packed[k])) if k != "index" else "  index"),
                     deflated[k] * scale, raw[k]))
    rows.append(("cross-reference stream and trailer", totals["xref"], None))
    rows.append(("rest (fonts, metadata, intent, page tree, information)", totals["rest"], None))
    print("| part | bytes a page | raw bytes a page (uncompressed) |")
    print("|---|---:|---:|")
    for name, value, plain in rows:
        print("| %s | %.0f | %s |" % (name, value / pages,
                                      "" if plain is None else "%.0f" % (plain / pages)))
    return len(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--colvane-run", required=True)
    parser.add_argument("--bench-generation", required=True)
    parser.add_argument("--records", type=int, default=100000)
    parser.add_argument("--keep", help="a folder to write the PDFs into")
    args = parser.parse_args()
    args.colvane_run = os.path.abspath(args.colvane_run)
    args.bench_generation = os.path.abspath(args.bench_generation)
    work = args.keep or tempfile.mkdtemp(prefix="tagbytes-")
    os.makedirs(work, exist_ok=True)
    tagged = run(args, args.records, work, [])
    plain = run(args, args.records, work, ["--untagged", "--no-pdfa"])
    pages = int(re.search(rb"/Count (\d+)", open(tagged, "rb").read()).group(1))
    t = os.path.getsize(tagged)
    p = os.path.getsize(plain)
    print("%d records, %d pages: tagged %d bytes a page, untagged %d (%.1f %% more)\n"
          % (args.records, pages, t / pages, p / pages, 100.0 * (t - p) / p))
    analyse(tagged, pages)
    print()
    print("untagged, the same parts:")
    analyse(plain, pages)
    for tool in (["qpdf", "--check", tagged],):
        result = subprocess.run(tool, capture_output=True, text=True)
        print("%s: %s" % (" ".join(tool[:2]), "clean" if result.returncode == 0 else
                          result.stdout[-400:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
