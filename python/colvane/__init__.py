# SPDX-License-Identifier: MIT
"""Colvane, the report builder, from Python: pure Python over the C library (ctypes).

    import colvane
    with colvane.Report("Sales", pdf="sales.pdf") as report:
        report.xpos(1, 1)
        report.head("Invoice No", 1)
        report.fld("Field - 1", 1)
        report.print_line()
        report.flush()

Every method of Report is one builder call (".Open", ".Ini", ".XPos", ".Head", ".Var",
".Fld", ".Print", ".Preview", ".Flush", ".Close"); None is an omitted parameter. What a
person would have seen or answered arrives as events (dicts with an "event" key), kept in
Report.events and passed to on_event. A print job that fails raises PrintJobError; with
Report(strict=True) a call that showed a stop message (or found no open report) raises
StopMessageError. A text holding a NUL character is refused (ColvaneError).

Every option of the library (docs/options.md) is a keyword of Report and set_options, its
name with "_" for "-": colvane.OPTIONS lists them, with the type of each value and what it does.

The library is looked for as $COLVANE_LIBRARY, else as libcolvane.so.0 on the system's
library path. All calls belong to the thread that made the first Report. A process holds
one report at a time: a second Report while one is open is refused.
"""

from __future__ import annotations

import ctypes
import datetime
import json
import os
from typing import Any, Callable, Dict, List, Optional, Sequence, Union

from ._options import OPTIONS

__all__ = ["Report", "ColvaneError", "PrintJobError", "StopMessageError", "init", "shutdown",
           "version", "set_options", "OPTIONS", "__version__"]

# The version of this package; the library's is version().
__version__ = "0.1.0"

Event = Dict[str, Any]
Text = Union[str, bytes, int, None]

OK = 0
PRINT_FAILED = 1
BAD_ARGUMENT = 2
NOT_INITIALISED = 3
WRONG_THREAD = 4
UNAVAILABLE = 5
STOPPED = 6

HEADLESS = 0
WINDOWS = 1


class ColvaneError(Exception):
    """The library refused a call; the message is its reason."""

    def __init__(self, status: int, message: str) -> None:
        super().__init__(message)
        self.status = status


class PrintJobError(ColvaneError):
    """A print job failed or was refused; nothing (or not all of it) was printed."""


class StopMessageError(ColvaneError):
    """Report(strict=True) only: the call showed a stop message (the message is its text)
    or found no open report to act on."""


_EVENT_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.c_char_p, ctypes.c_void_p)
_lib = None
_mode = None
_listeners = []
_open_report = None  # the Report whose run is open


def _library() -> ctypes.CDLL:
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(os.environ.get("COLVANE_LIBRARY") or "libcolvane.so.0")
        for name, args in (
            ("colvane_init", [ctypes.c_int]),
            ("colvane_call", [ctypes.c_char_p] * 3),
            ("colvane_set_event_callback", [_EVENT_CALLBACK, ctypes.c_void_p]),
            ("colvane_set_answers", [ctypes.c_int, ctypes.c_int]),
            ("colvane_set_printer", [ctypes.c_char_p]),
            ("colvane_set_pdf_file", [ctypes.c_char_p]),
            ("colvane_set_option", [ctypes.c_char_p, ctypes.c_char_p]),
            ("colvane_shutdown", []),
        ):
            function = getattr(lib, name)
            function.argtypes = args
            function.restype = ctypes.c_int
        lib.colvane_last_error.argtypes = []
        lib.colvane_last_error.restype = ctypes.c_char_p
        lib.colvane_version.argtypes = []
        lib.colvane_version.restype = ctypes.c_char_p
        _lib = lib
    return _lib


@_EVENT_CALLBACK
def _on_event(text: bytes, _user_data: Optional[int]) -> None:
    event = json.loads(text.decode("utf-8"))
    for listener in list(_listeners):
        listener(event)


def _text(value: Text) -> Optional[bytes]:
    if value is None:
        return None
    text = value if isinstance(value, bytes) else str(value).encode("utf-8")
    if b"\0" in text:
        # The library takes C texts, which would end at the NUL without a word.
        raise ColvaneError(BAD_ARGUMENT, "The text %r holds a NUL character, which no builder "
                                         "text can hold." % (value,))
    return text


def _check(status: int, strict: bool = True) -> None:
    if status == OK or (status == STOPPED and not strict):
        return
    message = _library().colvane_last_error().decode("utf-8", "replace")
    if not message:
        message = "The library refused the call with status %d." % status
    if status == PRINT_FAILED:
        raise PrintJobError(status, message)
    if status == STOPPED:
        raise StopMessageError(status, message)
    raise ColvaneError(status, message)


def version() -> str:
    """The library's version, e.g. "0.1.0"."""
    return _library().colvane_version().decode("ascii")


def init(windows: bool = False) -> None:
    """Starts the library (Report does it when needed). windows=True shows real message
    boxes, the printer dialog and the preview; it needs a display."""
    global _mode
    mode = WINDOWS if windows else HEADLESS
    _check(_library().colvane_init(mode))
    _check(_library().colvane_set_event_callback(_on_event, None))
    _mode = mode


def shutdown() -> None:
    """Ends the library; a run left open is closed (its job still printed)."""
    global _mode, _open_report
    if _mode is None:
        return
    _mode = None
    report, _open_report = _open_report, None
    if report is not None:
        report._detach()
    _check(_library().colvane_shutdown())


OptionValue = Union[str, int, bool, "os.PathLike[str]", datetime.datetime, Sequence[Any], None]


def _option_text(value: OptionValue) -> bytes:
    if isinstance(value, bool):
        return b"1" if value else b"0"
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%d %H:%M:%S").encode("ascii")
    if isinstance(value, os.PathLike):
        return os.fsencode(value)
    return str(value).encode("utf-8")


def _unknown_keyword(function: str, options: Dict[str, OptionValue]) -> None:
    for keyword in options:
        if keyword not in OPTIONS:
            raise TypeError("%s() got an unexpected keyword argument %r" % (function, keyword))


def set_options(**options: OptionValue) -> None:
    """colvane_set_option for each keyword of OPTIONS that is not None, its name with "-" for
    "_" (page_range= sets "page-range"; a list sets a repeatable option to its items); raises
    ColvaneError with the library's reason for a value it refuses, TypeError for a keyword that
    names no option. Report takes the same keywords."""
    _unknown_keyword("set_options", options)
    if _mode is None:
        init()
    for keyword in OPTIONS:  # in the table's order, as colvane-run applies them
        if keyword not in options:
            continue
        value = options[keyword]
        name = keyword.replace("_", "-").encode("ascii")
        if isinstance(value, (list, tuple)):  # a repeatable option: these values, in order
            _check(_library().colvane_set_option(name, b""))
            for item in value:
                _check(_library().colvane_set_option(name, _option_text(item)))
        elif value is not None:
            _check(_library().colvane_set_option(name, _option_text(value)))


class Report:
    """One report run: opened by the constructor (".Open"), closed by close() or at the
    end of a with block.

    name      the procedure name (the report's title)
    printer   a CUPS destination; pdf: a PDF file instead; neither: the system default
    ask       True: ".Open" asks for a printer (a "printer-selection" event)
    accept    the answer to that selection; print_in_preview: the choice in a preview
    on_event  called with each event (a dict) as it happens
    windows   True: real message boxes, printer dialog and preview (needs a display)

    The library's options are keywords too, None leaving one as it is (colvane.OPTIONS,
    docs/options.md); now= is one of them, also given in its place after print_in_preview.
    """

    def __init__(self, name: str, pdf: Union[str, "os.PathLike[str]", None] = None,
                 printer: Optional[str] = None, ask: bool = False, accept: bool = True,
                 print_in_preview: bool = True, now: Union[str, datetime.datetime, None] = None,
                 on_event: Optional[Callable[[Event], None]] = None, windows: bool = False,
                 **options: OptionValue) -> None:
        _unknown_keyword("Report", options)
        global _open_report
        if _open_report is not None:
            raise ColvaneError(BAD_ARGUMENT,
                               "The report %r is still open; a process holds one report at a "
                               "time, so close it before opening %r." % (_open_report.name, name))
        self.name = name
        self.events: List[Event] = []
        self._on_event = on_event
        self._strict = bool(options.get("strict"))
        self._closed = True  # until ".Open" has run
        if _mode is None:
            init(windows=windows)
        lib = _library()
        _check(lib.colvane_set_answers(1 if accept else 0, 1 if print_in_preview else 0))
        if pdf is not None:
            _check(lib.colvane_set_pdf_file(_text(os.fspath(pdf))))
        elif printer is not None:
            _check(lib.colvane_set_printer(_text(printer)))
        set_options(now=now, **options)
        opened = (_text(".Open"), _text(name), None if ask else b"0")
        _listeners.append(self._record)
        self._closed = False
        _open_report = self
        try:
            _check(lib.colvane_call(*opened), self._strict)
        except BaseException:
            # A strict ".Open" that showed a stop message leaves no run behind.
            lib.colvane_call(b".Close", None, None)
            self._detach()
            raise

    def _detach(self) -> None:
        global _open_report
        self._closed = True
        if self._record in _listeners:
            _listeners.remove(self._record)
        if _open_report is self:
            _open_report = None

    def _record(self, event: Event) -> None:
        self.events.append(event)
        if self._on_event:
            self._on_event(event)

    def call(self, method: str, param2: Text = None, param3: Text = None) -> None:
        """One builder call; raises PrintJobError when a print job of it failed, and with
        strict=True StopMessageError when it showed a stop message."""
        if self._closed:
            raise ColvaneError(BAD_ARGUMENT, "The report %r is closed; %s was not run. Open a "
                                             "new Report." % (self.name, method))
        texts = (_text(method), _text(param2), _text(param3))
        _check(_library().colvane_call(*texts), self._strict)

    def messages(self) -> List[str]:
        """The texts of the message events so far."""
        return [e["text"] for e in self.events if e.get("event") == "message"]

    def ini(self, file_name: Union[str, "os.PathLike[str]"]) -> None:
        self.call(".Ini", os.fspath(file_name))

    def xpos(self, mm: Text, column: Text) -> None:
        self.call(".XPos", mm, column)

    def head(self, text: Text, column: Text) -> None:
        self.call(".Head", text, column)

    def var(self, name: str, value: Text) -> None:
        self.call(".Var", name, value)

    def fld(self, text: Text, column: Text) -> None:
        self.call(".Fld", text, column)

    def print_line(self) -> None:
        self.call(".Print")

    def preview(self, param2: Text = None, param3: Text = None) -> None:
        self.call(".Preview", param2, param3)

    def flush(self) -> None:
        self.call(".Flush")

    def close(self) -> None:
        """Ends the run (".Close"); closing a closed report does nothing."""
        if self._closed:
            return
        try:
            _check(_library().colvane_call(b".Close", None, None), self._strict)
        finally:
            self._detach()

    def __enter__(self) -> "Report":
        return self

    def __exit__(self, exc_type: Any, exc: Any, tb: Any) -> bool:
        self.close()
        return False
