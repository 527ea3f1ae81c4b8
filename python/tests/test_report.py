# SPDX-License-Identifier: MIT
"""The Python package against the library of the build tree (COLVANE_LIBRARY)."""
import datetime
import os
import shutil
import subprocess
import sys

import pytest

import colvane

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")


def pdf_text(path):
    if not shutil.which("pdftotext"):
        pytest.skip("pdftotext (poppler-utils) is not installed")
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True,
                          capture_output=True, text=True).stdout


def test_example_writes_the_invoice_list(private_folder):
    env = dict(os.environ, PYTHONPATH=os.path.join(HERE, ".."))
    subprocess.run([sys.executable, os.path.join(EXAMPLES, "invoice_list.py"),
                    os.path.join(EXAMPLES, "invoices.csv"), "out.pdf"],
                   check=True, env=env, cwd=private_folder)
    text = pdf_text(private_folder / "out.pdf")
    for word in ("Invoice list", "Customer", "INV-1001", "Café Central", "Østergaard & Co",
                 "2999.99"):
        assert word in text


@pytest.mark.parametrize("ask, selections", [(True, 1), (False, 0)])
def test_omitted_parameter_asks_for_a_printer(ask, selections):
    with colvane.Report("Sales", pdf="s.pdf", ask=ask) as report:
        pass
    kinds = [e["event"] for e in report.events]
    assert kinds.count("printer-selection") == selections
    assert report.events[-1]["event"] == "notify"
    assert report.events[-1]["texts"][:2] == ["Sales", "Report"]


def test_events_are_dicts_and_texts_round_trip():
    seen = []
    with colvane.Report("Läufe", pdf="s.pdf", on_event=seen.append) as report:
        report.call("Ünknown")
    assert report.messages() == ["Unknow method:Ünknown"]
    assert seen == report.events
    assert seen[0] == {"event": "message", "caption": "PRINT", "icon": "stop",
                       "text": "Unknow method:Ünknown"}


def test_printed_report_reads_back(private_folder):
    with colvane.Report("Sales", pdf="sales.pdf", now="2026-12-18 09:05:07") as report:
        report.xpos(1, 1)
        report.head("Invoice No", 1)
        report.xpos(40, 2)
        report.head("Amount", 2)
        report.fld("Field - 1", 1)
        report.fld("123456", 2)
        report.print_line()
        report.preview()
        report.flush()
    jobs = [e for e in report.events if e["event"] == "print-job"]
    assert jobs == [{"event": "print-job", "printer": str(private_folder / "sales.pdf"),
                     "pages": 1, "ok": True}]
    text = pdf_text(private_folder / "sales.pdf")
    assert "Field - 1" in text and "123456" in text and "18 Dec 2026" in text


def test_failed_print_job_raises():
    report = colvane.Report("Sales", pdf="missing/sales.pdf")
    report.xpos(1, 1)
    report.fld("x", 1)
    report.print_line()
    with pytest.raises(colvane.PrintJobError) as failure:
        report.flush()
        report.close()
    assert "missing/sales.pdf" in str(failure.value)
    report.close()


def test_with_block_closes_on_an_exception():
    with pytest.raises(KeyError):
        with colvane.Report("Sales", pdf="s.pdf") as report:
            raise KeyError("boom")
    assert report.events[-1]["event"] == "notify"


@pytest.mark.parametrize("kwargs, reason", [
    ({"now": "yesterday"},
     '"now" takes a local date and time as "YYYY-MM-DD HH:MM:SS", not "yesterday".'),
    ({"printer": " "}, "colvane_set_printer needs the name of a CUPS destination."),
    ({"copies": 0}, '"copies" takes a number from 1 to 9999, not "0".'),
    ({"sides": "both"}, '"sides" takes one, two-long or two-short, not "both".'),
    ({"find_match": "fuzzy"}, '"find-match" takes any, case, words or case-words, not "fuzzy".'),
    ({"page_range": "3-1"}, None),
])
def test_refused_settings_raise(kwargs, reason):
    with pytest.raises(colvane.ColvaneError) as refused:
        colvane.Report("Sales", **kwargs)
    if reason is not None:
        assert str(refused.value) == reason
    else:
        assert str(refused.value).startswith('"page-range": ')
    assert not isinstance(refused.value, colvane.PrintJobError)


def test_every_option_is_a_keyword(private_folder):
    with colvane.Report("Sales", pdf="s.pdf", pages=private_folder / "kept",
                        now=datetime.datetime(2026, 12, 18, 9, 5, 7), copies=2,
                        page_range="1", sides="two-long", reverse=True, find="123",
                        find_match="words", strict=False) as report:
        report.xpos(1, 1)
        report.fld("123", 1)
        report.print_line()
        report.fld("1234", 1)
        report.print_line()
        report.preview()
        report.flush()
    kinds = [e["event"] for e in report.events]
    assert kinds.count("find") == 1  # whole words only: "1234" does not match
    job = next(e for e in report.events if e["event"] == "print-job")
    assert (job["copies"], job["sides"], job["pageRange"]) == (2, "two-sided-long-edge", "1")
    assert job["reverse"] is True
    assert os.listdir(private_folder / "kept")
    assert "18 Dec 2026" in pdf_text(private_folder / "s.pdf")


def test_a_keyword_of_no_option_is_refused_before_anything_runs():
    for call in (lambda: colvane.Report("Sales", pdf="s.pdf", copy=2),
                 lambda: colvane.set_options(page_ranges="1")):
        with pytest.raises(TypeError, match="unexpected keyword argument"):
            call()
    with colvane.Report("After", pdf="s.pdf"):  # no report was left open
        pass
    assert set(colvane.OPTIONS) >= {"pages", "now", "page_range", "reverse", "no_pdfa"}


def test_versions_agree():
    assert colvane.__version__ == colvane.version()


def test_pip_installs_it_into_a_virtual_environment(tmp_path):
    """pip install ./python, offline, into a venv whose interpreter then finds the module
    (and the library through COLVANE_LIBRARY)."""
    venv = tmp_path / "venv"
    # The system's site packages give the venv setuptools without the net.
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env.update(PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1", HOME=str(tmp_path))
    python = str(venv / "bin" / "python")
    source = tmp_path / "source"
    shutil.copytree(os.path.join(HERE, ".."), source,
                    ignore=shutil.ignore_patterns("__pycache__", "*.pyc", "build", "*.egg-info"))
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index",
                    "--no-build-isolation", str(source)], check=True, env=env, cwd=tmp_path)
    probe = ("import colvane, os, sys; "
             "assert colvane.__file__.startswith(sys.prefix), colvane.__file__; "
             "assert os.path.exists(os.path.join(os.path.dirname(colvane.__file__), 'py.typed')); "
             "print(colvane.__version__, colvane.version())")
    out = subprocess.run([python, "-c", probe], check=True, env=env, cwd=tmp_path,
                         capture_output=True, text=True).stdout.split()
    assert out == [colvane.__version__, colvane.__version__]


def test_second_report_is_refused_and_the_first_goes_on(private_folder):
    first = colvane.Report("Sales", pdf="sales.pdf", print_in_preview=True)
    with pytest.raises(colvane.ColvaneError) as refused:
        colvane.Report("Costs", pdf="costs.pdf")
    assert "'Sales' is still open" in str(refused.value)
    first.xpos(1, 1)
    first.fld("Only mine", 1)
    first.print_line()
    first.preview()
    first.flush()
    first.close()
    assert [e["event"] for e in first.events].count("print-job") == 1
    assert "Only mine" in pdf_text(private_folder / "sales.pdf")
    assert not (private_folder / "costs.pdf").exists()
    with colvane.Report("Costs", pdf="costs.pdf"):
        pass


def test_failed_constructor_hears_no_later_events():
    heard = []
    with pytest.raises(colvane.ColvaneError):
        colvane.Report("Sales", now="yesterday", on_event=heard.append)
    with colvane.Report("Later", pdf="s.pdf") as report:
        report.call("nonsense")
    assert heard == []
    assert report.messages() == ["Unknow method:nonsense"]


def test_call_after_close_is_refused():
    report = colvane.Report("Sales", pdf="s.pdf")
    report.close()
    count = len(report.events)
    with pytest.raises(colvane.ColvaneError) as refused:
        report.fld("late", 1)
    assert str(refused.value) == "The report 'Sales' is closed; .Fld was not run. Open a new Report."
    assert len(report.events) == count
    report.close()  # a second close does nothing


@pytest.mark.parametrize("text", ["a\0b", b"a\0b", "\0"])
def test_nul_in_a_text_is_refused(text):
    with colvane.Report("Sales", pdf="s.pdf") as report:
        with pytest.raises(colvane.ColvaneError) as refused:
            report.var("V_H", text)
        assert "holds a NUL character" in str(refused.value)
    with pytest.raises(colvane.ColvaneError):
        colvane.Report(text, pdf="s.pdf")
    with colvane.Report("After", pdf="s.pdf"):
        pass


@pytest.mark.parametrize("strict", [False, True])
def test_strict_raises_on_a_stop_message(strict):
    with colvane.Report("Sales", pdf="s.pdf", strict=strict) as report:
        if strict:
            with pytest.raises(colvane.StopMessageError) as stopped:
                report.call(".Feld", "x", "1")
            assert str(stopped.value) == "Unknow method:.Feld"
            assert stopped.value.status == colvane.STOPPED
        else:
            report.call(".Feld", "x", "1")
        report.fld("fine", 1)
    assert report.messages() == ["Unknow method:.Feld"]
    if strict:
        with pytest.raises(colvane.StopMessageError):
            colvane.Report(" ", pdf="s.pdf", strict=True)
        with colvane.Report("Next", pdf="s.pdf"):
            pass


def test_refused_flush_raises():
    colvane.init()
    lib = colvane._library()
    assert lib.colvane_set_option(b"page-range", b"5-7") == colvane.OK
    try:
        report = colvane.Report("Sales", pdf="s.pdf")
        report.print_line()
        report.preview("1")
        with pytest.raises(colvane.PrintJobError) as refused:
            report.flush()
        assert str(refused.value) == "The pages 5-7 are not in the report, which has 1 page."
        report.close()
    finally:
        lib.colvane_set_option(b"page-range", b"")


def test_another_thread_is_refused_with_a_reason():
    import threading
    failures = []
    with colvane.Report("Sales", pdf="s.pdf") as report:
        def call():
            try:
                report.fld("x", 1)
            except colvane.ColvaneError as error:
                failures.append(error)
        worker = threading.Thread(target=call)
        worker.start()
        worker.join()
    assert len(failures) == 1
    assert failures[0].status == colvane.WRONG_THREAD
    assert "thread other than the one that called colvane_init" in str(failures[0])
