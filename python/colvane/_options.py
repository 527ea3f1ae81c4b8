# SPDX-License-Identifier: MIT
# Made from platform/options.h by tests/platform/tst_options.cpp: edit the table there and run
#     COLVANE_UPDATE_GOLDEN=1 build/default/tests/platform/tst_options
"""The library's options (docs/options.md), each a keyword of colvane.Report and colvane.set_options:
the keyword, the type of its value and what the option does."""

OPTIONS = {
    "pages": ("str",
        "write the page files into DIR and keep them (a folder of your own that nobody else can write)"),
    "now": ("str or datetime",
        "the local date and time the run reads, for reproducible foot lines"),
    "copies": ("int",
        "print N copies (1 to 9999)"),
    "page_range": ("str",
        "print only these pages, as \"1-3, 7\""),
    "sides": ("str",
        "one-sided, or two-sided bound on the long or the short edge"),
    "reverse": ("bool",
        "print the pages last first (the printer reverses its output, or the job sends them so)"),
    "find": ("str",
        "find TEXT in every preview: a \"find\" event per match (page, box in form millimetres: x, y, width, height), then \"find-count\""),
    "find_match": ("str",
        "how find matches: in any letter case (any), as typed (case), whole words only (words), or both (case-words)"),
    "form": ("str",
        "fill the report form of FILE (docs/report-form.md); a form that cannot be used stops before anything runs"),
    "strict": ("bool",
        "end the script at the first call that shows a stop message or finds no open report (exit status 2); from Python, such a call raises StopMessageError"),
    "author": ("str",
        "the author every PDF names (its information and its XMP metadata)"),
    "subject": ("str",
        "the subject every PDF states"),
    "keywords": ("str",
        "the keywords every PDF states, as one text (\"invoices, 2026\")"),
    "lang": ("str",
        "the language of every PDF's texts, a BCP 47 tag such as \"de-DE\" (screen readers speak the texts in it)"),
    "attach": ("list of str",
        "carry FILE in every PDF as an associated file, which makes it PDF/A-3b (repeatable; an XML file, such as an invoice's Factur-X XML, is the document's alternative form, any other its data); \"\" through colvane_set_option forgets the files given"),
    "untagged": ("bool",
        "write PDFs without the structure tree, only for a tool further on that cannot take tagged files; screen readers then read the page as loose text"),
    "no_pdfa": ("bool",
        "write PDFs that claim no PDF/A (no XMP, output intent or identifier), only for files that a tool changes later in ways PDF/A forbids, so that they claim nothing false"),
}
