// SPDX-License-Identifier: MIT
#pragma once
// The one table of options: those of the library (colvane_set_option, and so the keywords of
// the Python Report) and those of colvane-run (its command line and its --help). Each option
// is one row: its name, the kind of value it takes, where it applies, its default and its
// help text. colvane-run's parser and --help and colvane_set_option's checks are made from
// the rows; the manual pages, docs/options.md and the Python keywords are checked against
// them by tests/platform/tst_options.cpp (COLVANE_UPDATE_GOLDEN=1 rewrites the documents).
//
// Adding an option: a row here, what it does (capi/colvane_c.cpp `applyOption` for a library
// option; tools/ for one of colvane-run's own), a keyword of Report (python/colvane) for a
// library option, then the documents rewritten by the test.
//
// Header only: colvane-run links the library's public API and Qt Core, nothing of platform/.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace colvane::options {

enum class Kind {
    Flag,     // no value on the command line; "1" (on) or "0" through colvane_set_option
    Choice,   // one of `choices` ("accept|cancel")
    Number,   // a whole number from `minimum` to `maximum`
    DateTime, // "YYYY-MM-DD HH:MM:SS", local time
    Text,     // a text; on the command line not empty
    Name,     // a text; on the command line not blank
};

// Where an option applies: colvane_set_option (and Python), colvane-run's command line.
enum Where : unsigned { Library = 1, Run = 2, Both = Library | Run };

struct Option
{
    const char* name; // "page-range": colvane_set_option's name, "--page-range", page_range=
    Kind kind;
    unsigned where;        // Where
    const char* value;     // how --help writes the value: "N", "accept|cancel"; "" for a flag
    int minimum;           // Number
    int maximum;           // Number
    const char* needs;     // Text, Name: what an empty value on the command line lacks
    bool emptyResets;      // Library: an empty value restores the default
    const char* byDefault; // the default, as the documents say it
    const char* help;      // what it does, one sentence without its full stop
};

// In the order colvane-run applies them and the documents list them.
inline constexpr Option table[] = {
    {"printer-dialog", Kind::Choice, Run, "accept|cancel", 0, 0, "", false, "accept",
     "the answer to every printer selection"},
    {"preview", Kind::Choice, Run, "print|exit", 0, 0, "", false, "exit",
     "the choice made in every preview"},
    {"printer", Kind::Name, Run, "NAME", 0, 0, "the name of a CUPS destination", false,
     "the system's default destination", "print on the CUPS destination NAME"},
    {"pdf", Kind::Text, Run, "FILE", 0, 0, "a file name", false, "",
     "print into the PDF file FILE"},
    {"pages", Kind::Text, Both, "DIR", 0, 0, "a folder", true, "none: page files are removed",
     "write the page files into DIR and keep them (a folder of your own that nobody else can "
     "write)"},
    {"now", Kind::DateTime, Both, "\"YYYY-MM-DD HH:MM:SS\"", 0, 0, "", true, "the clock",
     "the local date and time the run reads, for reproducible foot lines"},
    {"copies", Kind::Number, Both, "N", 1, 9999, "", false, "the printer's own",
     "print N copies (1 to 9999)"},
    {"page-range", Kind::Name, Both, "RANGE", 0, 0, "the pages, as \"1-3, 7\"", false, "all pages",
     "print only these pages, as \"1-3, 7\""},
    {"sides", Kind::Choice, Both, "one|two-long|two-short", 0, 0, "", false, "the printer's own",
     "one-sided, or two-sided bound on the long or the short edge"},
    {"find", Kind::Text, Both, "TEXT", 0, 0, "the text to find", true, "no finding",
     "find TEXT in every preview: a \"find\" event per match (page, box in form millimetres: "
     "x, y, width, height), then \"find-count\""},
    {"find-match", Kind::Choice, Both, "any|case|words|case-words", 0, 0, "", false, "any",
     "how find matches: in any letter case (any), as typed (case), whole words only (words), "
     "or both (case-words)"},
    {"form", Kind::Text, Both, "FILE", 0, 0, "a form file", true,
     "the report's \"RepForm\", else the built-in form",
     "fill the report form of FILE (docs/report-form.md); a form that cannot be used stops "
     "before anything runs"},
    {"dump-form", Kind::Flag, Run, "", 0, 0, "", false, "",
     "print the built-in report form, the start of a form of one's own"},
    {"strict", Kind::Flag, Both, "", 0, 0, "", true, "off",
     "end the script at the first call that shows a stop message or finds no open report "
     "(exit status 2); from Python, such a call raises StopMessageError"},
    {"author", Kind::Text, Both, "TEXT", 0, 0, "the author's name", true, "none",
     "the author every PDF names (its information and its XMP metadata)"},
    {"subject", Kind::Text, Both, "TEXT", 0, 0, "the subject", true, "none",
     "the subject every PDF states"},
    {"keywords", Kind::Text, Both, "TEXT", 0, 0, "the keywords", true, "none",
     "the keywords every PDF states, as one text (\"invoices, 2026\")"},
    {"lang", Kind::Name, Both, "LANG", 0, 0, "a language tag such as de-DE", true,
     "the process locale's, \"en\" without one",
     "the language of every PDF's texts, a BCP 47 tag such as \"de-DE\" (screen readers "
     "speak the texts in it)"},
    {"attach", Kind::Text, Both, "FILE", 0, 0, "a file name", true, "none",
     "carry FILE in every PDF as an associated file, which makes it PDF/A-3b (repeatable; an "
     "XML file, such as an invoice's Factur-X XML, is the document's alternative form, any "
     "other its data); \"\" through colvane_set_option forgets the files given"},
    {"untagged", Kind::Flag, Both, "", 0, 0, "", true, "off: every PDF is tagged (PDF/UA-1)",
     "write PDFs without the structure tree, only for a tool further on that cannot take "
     "tagged files; screen readers then read the page as loose text"},
    {"no-pdfa", Kind::Flag, Both, "", 0, 0, "", true, "off: every PDF is PDF/A-2b (or 3b)",
     "write PDFs that claim no PDF/A (no XMP, output intent or identifier), only for files that "
     "a tool changes later in ways PDF/A forbids, so that they claim nothing false"},
    {"version", Kind::Flag, Run, "", 0, 0, "", false, "", "show the version"},
    {"help", Kind::Flag, Run, "", 0, 0, "", false, "", "show the usage"},
};

// Whether the option may be given more than once, each time adding a value.
inline bool repeatable(const Option& option)
{
    return QLatin1String(option.name) == QLatin1String("attach");
}

// The row named `name` ("page-range", without dashes), or null.
inline const Option* find(QStringView name)
{
    for (const Option& option : table)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

inline QStringList choicesOf(const Option& option)
{
    return option.kind == Kind::Choice ? QString::fromLatin1(option.value).split(QLatin1Char('|'))
                                       : QStringList{};
}

// "a, b or c"
inline QString alternatives(const QStringList& words)
{
    QString out;
    for (int i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += i + 1 == words.size() ? QLatin1String(" or ") : QLatin1String(", ");
        out += words.at(i);
    }
    return out;
}

inline QDateTime parseDateTime(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Why `value` is no value of `option`, with the option spelled `spelled` ("--copies" or
// "\"copies\""), without a full stop; empty when it is one. `commandLine`: an empty Text or
// blank Name is refused as the command line refuses it; a flag's value is a library's "1"/"0".
inline QString refusal(const Option& option, const QString& value, const QString& spelled,
                       bool commandLine)
{
    const QString not_ = QStringLiteral(", not \"%1\"").arg(value);
    switch (option.kind) {
    case Kind::Flag:
        if (value == QLatin1String("1") || value == QLatin1String("0"))
            return {};
        return spelled + QStringLiteral(" takes 1 or 0") + not_;
    case Kind::Choice:
        if (choicesOf(option).contains(value))
            return {};
        return spelled + QStringLiteral(" takes ") + alternatives(choicesOf(option)) + not_;
    case Kind::Number: {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (ok && n >= option.minimum && n <= option.maximum)
            return {};
        return spelled +
               QStringLiteral(" takes a number from %1 to %2")
                   .arg(option.minimum)
                   .arg(option.maximum) +
               not_;
    }
    case Kind::DateTime:
        if (parseDateTime(value).isValid())
            return {};
        return spelled + QStringLiteral(" takes a local date and time as \"YYYY-MM-DD HH:MM:SS\"") +
               not_;
    case Kind::Text:
    case Kind::Name:
        if (!commandLine)
            return {};
        if (option.kind == Kind::Text ? value.isEmpty() : value.trimmed().isEmpty())
            return spelled + QStringLiteral(" needs ") + QLatin1String(option.needs);
        return {};
    }
    return {};
}

// The Python keyword of a library option: "page-range" -> "page_range".
inline QString pythonKeyword(const Option& option)
{
    return QString::fromLatin1(option.name).replace(QLatin1Char('-'), QLatin1Char('_'));
}

} // namespace colvane::options
