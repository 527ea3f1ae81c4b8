# SPDX-License-Identifier: MIT
"""Every PDF tagged (PDF/UA-1) and archival (PDF/A-2b; PDF/A-3b with attached files), read
back with pikepdf and poppler (pdfinfo -struct-text, pdfdetach) and checked with qpdf."""
import re
import shutil
import subprocess

import pytest

import colvane

pikepdf = pytest.importorskip("pikepdf", reason="python3-pikepdf is not installed")

DEMO_INI = ("[Browse the *** File]\nRep0=1   Invoice No\nRep1=40  Recon Date\nRep2=80  Status\n"
            "Rep3=120 Amount Format:Decimal\nRep4=150 Hidden\nV_L=BotLeft\nV_R=BotRight\n"
            "V_H=HEAD....\nV_F=FOOT....\n")
NOW = "2026-12-17 09:05:07"


def tool(name):
    if not shutil.which(name):
        pytest.skip("%s is not installed" % name)
    return name


def ini_run(folder, name="out.pdf", records=120, texts=None, ini="", **options):
    """The demo's INI layout, with the keys `ini` adds, over `records` lines (three pages at
    120)."""
    (folder / "Kovo.Ini").write_text(DEMO_INI + ini)
    with colvane.Report("Browse the *** File", pdf=str(folder / name), now=NOW,
                        **options) as report:
        report.call(".Ini", ".\\Kovo.Ini")
        for n in range(1, records + 1):
            fields = texts(n) if texts else ["INV-%05d" % n, "01 Jan 2026", "paid",
                                             "%d.50" % n]
            for column, text in enumerate(fields, 1):
                report.fld(text, column)
            report.print_line()
        report.preview()
        report.flush()
    assert [e["ok"] for e in report.events if e["event"] == "print-job"] == [True]
    return folder / name


def struct_rows(path):
    """The rows of pdfinfo -struct-text: each row's cell texts in order."""
    out = subprocess.run([tool("pdfinfo"), "-struct-text", str(path)], check=True,
                         capture_output=True, text=True).stdout
    rows, row = [], None
    for line in out.splitlines():
        if line.strip() == "TR":
            row = []
            rows.append(row)
        elif re.match(r'^\s*"', line) and row is not None:
            row.append(line.strip()[1:-1])
    return rows


def qpdf_clean(path):
    result = subprocess.run([tool("qpdf"), "--check", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "No syntax or stream encoding errors" in result.stdout


def every_mcid_reached(pdf):
    """Every MCID of every page's content is reached through the parent tree, and each
    element reached names the page."""
    nums = pdf.Root.StructTreeRoot.ParentTree.Nums
    tree = {int(nums[i]): nums[i + 1] for i in range(0, len(nums), 2)}
    for page in pdf.pages:
        content = page.Contents.read_bytes()
        mcids = [int(m) for m in re.findall(rb"/MCID (\d+)", content)]
        if not mcids:
            assert "/StructParents" not in page.obj
            continue
        assert mcids == list(range(len(mcids))), "MCIDs in content order"
        elements = tree[int(page.obj.StructParents)]
        assert len(elements) == len(mcids)
        for mcid, element in zip(mcids, elements):
            assert int(element.K) == mcid and element.Pg.objgen == page.obj.objgen


def test_three_page_ini_run_is_one_tagged_table(private_folder):
    path = ini_run(private_folder)
    qpdf_clean(path)
    with pikepdf.open(path) as pdf:
        assert len(pdf.pages) == 3
        root = pdf.Root
        assert root.MarkInfo.Marked is True
        assert root.ViewerPreferences.DisplayDocTitle is True
        assert str(root.Lang) == "en"  # LC_ALL=C: no locale names a language
        document = root.StructTreeRoot.K
        assert document.S == "/Document"
        tables = [k for k in document.K if k.S == "/Table"]
        assert len(tables) == 1, "one table for the whole report"
        parts = [k.S for k in tables[0].K]
        assert parts == ["/THead", "/TBody", "/TBody", "/TBody"]
        for th in tables[0].K[0].K.K:
            assert th.S == "/TH" and th.A.Scope == "/Column"
        every_mcid_reached(pdf)
        for page in pdf.pages:  # every text-showing operator inside marked content
            ops = pikepdf.parse_content_stream(page)
            depth = 0
            for operands, op in ops:
                op = str(op)
                depth += op in ("BDC", "BMC")
                depth -= op == "EMC"
                if op in ("Tj", "TJ", "'", '"'):
                    assert depth > 0
    rows = struct_rows(path)
    assert rows[0] == ["Invoice No", "Recon Date", "Status", "Amount ", "Hidden"]
    # The fifth column's cell is what the page draws there; the first four are the fields.
    assert rows[1][:4] == ["INV-00001", "01 Jan 2026", "paid", "1.50"]
    assert rows[120][:4] == ["INV-00120", "01 Jan 2026", "paid", "120.50"]
    assert len(rows) == 121, "headings once, every line a row"


def test_archival_metadata_equals_the_information(private_folder):
    path = ini_run(private_folder, records=3, author="Kovo Ltd", subject="Invoices",
                   keywords="invoices, 2026", lang="de-DE")
    with pikepdf.open(path) as pdf:
        assert pdf.pdf_version == "1.7"
        info = pdf.docinfo
        meta = pdf.open_metadata()
        assert meta["pdfaid:part"] == "2" and meta["pdfaid:conformance"] == "B"
        assert "<pdfuaid:part>1</pdfuaid:part>" in str(meta)
        assert meta["dc:title"] == str(info.Title) == "Browse the *** File"
        assert meta["dc:creator"] == [str(info.Author)] == ["Kovo Ltd"]
        assert meta["dc:description"] == str(info.Subject) == "Invoices"
        assert meta["pdf:Keywords"] == str(info.Keywords) == "invoices, 2026"
        assert meta["pdf:Producer"] == str(info.Producer)
        assert str(info.CreationDate).startswith("D:20261217090507")
        assert meta["xmp:CreateDate"].startswith("2026-12-17T09:05:07")
        assert meta["xmp:ModifyDate"] == meta["xmp:CreateDate"]
        assert str(pdf.Root.Lang) == "de-DE"
        intent = pdf.Root.OutputIntents[0]
        assert intent.S == "/GTS_PDFA1"
        profile = intent.DestOutputProfile
        assert int(profile.N) == 3
        icc = profile.read_bytes()
        assert icc[36:40] == b"acsp" and icc[12:24] == b"mntrRGB XYZ "
        assert int.from_bytes(icc[0:4], "big") == len(icc)
        assert len(pdf.trailer.ID) == 2 and bytes(pdf.trailer.ID[0]) == bytes(pdf.trailer.ID[1])
    with open(path, "rb") as f:
        head = f.read(16)
    assert head.startswith(b"%PDF-1.7\n%") and all(c > 127 for c in head[10:14])
    again = ini_run(private_folder, "again.pdf", records=3, author="Kovo Ltd",
                    subject="Invoices", keywords="invoices, 2026", lang="de-DE")
    assert again.read_bytes() == path.read_bytes(), "--now gives the same bytes, /ID too"


def test_attached_xml_makes_pdfa3(private_folder):
    xml = private_folder / "factur-x.xml"
    xml.write_text("<?xml version='1.0'?><Invoice/>")
    data = private_folder / "lines.csv"
    data.write_text("a,b\n")
    path = ini_run(private_folder, records=2, attach=[str(xml), str(data)])
    qpdf_clean(path)
    listing = subprocess.run([tool("pdfdetach"), "-list", str(path)], check=True,
                             capture_output=True, text=True).stdout
    assert "factur-x.xml" in listing and "lines.csv" in listing
    with pikepdf.open(path) as pdf:
        assert pdf.open_metadata()["pdfaid:part"] == "3"
        specs = {str(s.F): s for s in pdf.Root.AF}
        assert specs["factur-x.xml"].AFRelationship == "/Alternative"
        assert specs["lines.csv"].AFRelationship == "/Data"
        stream = specs["factur-x.xml"].EF.F
        assert stream.Subtype == "/text/xml"
        assert int(stream.Params.Size) == len(xml.read_bytes())
        assert str(stream.Params.ModDate).startswith("D:20261217090507")
        assert stream.read_bytes() == xml.read_bytes()
        names = pdf.Root.Names.EmbeddedFiles.Names
        assert [str(names[i]) for i in range(0, len(names), 2)] == ["factur-x.xml", "lines.csv"]


def test_totals_lines_are_rows_headed_by_their_label(private_folder):
    path = ini_run(private_folder, records=3, ini="Totals=4:page,report\n")
    rows = struct_rows(path)
    assert [r[3] for r in rows[1:4]] == ["1.50", "2.50", "3.50"]
    assert rows[4:] == [["Page total", "7.50"], ["Total", "7.50"]]
    with pikepdf.open(path) as pdf:
        every_mcid_reached(pdf)


def test_attaching_a_missing_file_is_refused(private_folder):
    with pytest.raises(colvane.ColvaneError, match="to attach cannot be read"):
        colvane.set_options(attach=[str(private_folder / "missing.xml")])


def test_right_to_left_cells_read_in_logical_order(private_folder):
    hebrew = "\u05e9\u05dc\u05d5\u05dd"
    arabic = "\u0645\u0631\u062d\u0628\u0627"
    path = ini_run(private_folder, records=2,
                   texts=lambda n: [hebrew, arabic, "paid", "%d.50" % n])
    rows = struct_rows(path)
    assert rows[1][:4] == [hebrew, arabic, "paid", "1.50"]
    with pikepdf.open(path) as pdf:
        every_mcid_reached(pdf)


@pytest.mark.parametrize("alt", ["Kovo & Co. logo", ""])
def test_logo_is_a_figure_with_alt_else_an_artifact(private_folder, alt):
    from PIL import Image  # python3-pil comes with pikepdf
    Image.new("RGB", (40, 20), (200, 30, 30)).save(private_folder / "logo.png")
    config = private_folder / "config" / "colvane"
    config.mkdir(parents=True)
    (config / "win.ini").write_text("[Logo Info]\nImage=logo.png\nXPos=150\nWidth=20\nHeight=10\n%s"
                                    % ("Alt=%s\n" % alt if alt else ""))
    path = ini_run(private_folder, records=2)
    with pikepdf.open(path) as pdf:
        figures = [k for k in pdf.Root.StructTreeRoot.K.K if k.S == "/Figure"]
        content = pdf.pages[0].Contents.read_bytes()
        if alt:
            assert [str(f.Alt) for f in figures] == [alt]
            assert b"/Figure<</MCID" in content
        else:
            assert figures == []
            assert re.search(rb"/Artifact BMC\nq [^\n]* cm /I[0-9a-f]+ Do", content)
        every_mcid_reached(pdf)


def test_untagged_and_no_pdfa_leave_them_out(private_folder):
    path = ini_run(private_folder, records=2, untagged=True, no_pdfa=True)
    try:
        with pikepdf.open(path) as pdf:
            assert "/StructTreeRoot" not in pdf.Root and "/Metadata" not in pdf.Root
            assert "/ID" not in pdf.trailer
            assert pdf.pdf_version == "1.5"
    finally:
        colvane.set_options(untagged=False, no_pdfa=False)
