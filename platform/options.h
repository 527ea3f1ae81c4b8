// SPDX-License-Identifier: MIT
#pragma once
// The one table of options: those of the library (colvane_set_option, and so the keywords of
// the Python Report) and those of colvane-run (its command line and its --help). Each option
// is one row: its name, the kind of value it takes, where it applies, its default, its help
// text and, for a library option, what it does (`set`). colvane-run's parser and --help and
// colvane_set_option's checks and action are made from the rows; the manual pages,
// docs/options.md and the Python keywords (python/colvane/_options.py) are made from them by
// tests/platform/tst_options.cpp (COLVANE_UPDATE_GOLDEN=1 rewrites them).
//
// Adding a library option: a row here, then the documents rewritten by the test. A row's
// setter reaches the library only through Target, so that the table also compiles where the
// library is only called (colvane-run); an option that needs of the library what no member of
// Target offers adds that member (capi/colvane_c.cpp implements it).
//
// Header only: colvane-run links the library's public API and Qt Core, nothing of platform/.
#include "platform/printchoices.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace colvane {

// What every PDF of the process says of itself and the standards it keeps: the library
// options author, subject, keywords, lang, attach, untagged and no-pdfa.
struct DocumentOptions
{
    QString author, subject, keywords;
    QString language;        // BCP 47 ("de-DE"); empty: the process locale's, "en" without one
    QStringList attachments; // files each PDF carries (absolute paths), in order
    bool tagged = true;      // PDF/UA-1: the structure tree
    bool archival = true;    // PDF/A-2b (PDF/A-3b with attachments)
};

} // namespace colvane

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

// What the library's options reach: the library gives its own to a row's setter, and what the
// setter changes of the print choices and the documents' options holds once it returns. A
// member that returns a text returns why the value is refused, as the caller is told (empty:
// taken).
class Target
{
public:
    virtual QString keepPages(const QString& folder) = 0; // empty: page files are private
    virtual void setNow(const QDateTime& now) = 0;        // invalid: the clock
    virtual PrintChoices& printChoices() = 0;
    virtual QString setPageRange(const QString& range) = 0;
    virtual void setFindText(const QString& text) = 0;
    virtual void setFindMatch(bool matchCase, bool wholeWords) = 0;
    virtual QString useForm(const QString& file) = 0; // empty: the report's, else the built-in
    virtual void setStrict(bool strict) = 0;
    virtual DocumentOptions& document() = 0;

protected:
    ~Target() = default;
};

struct Option
{
    const char* name; // "page-range": colvane_set_option's name, "--page-range", page_range=
    Kind kind;
    unsigned where;           // Where
    const char* value;        // how --help writes the value: "N", "accept|cancel"; "" for a flag
    const char* byDefault;    // the default, as the documents say it
    const char* help;         // what it does, one sentence without its full stop
    const char* needs = "";   // Text, Name: what an empty value on the command line lacks
    int minimum = 0;          // Number
    int maximum = 0;          // Number
    bool emptyResets = false; // Library: an empty value restores the default
    bool repeatable = false;  // may be given more than once, each time adding a value
    // Library: what the option does with a value its row accepts (with emptyResets, also with
    // an empty one); returns why the value is refused, empty when it is taken.
    QString (*set)(Target& library, const QString& value) = nullptr;
};

inline QDateTime parseDateTime(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// In the order colvane-run applies them and the documents list them.
inline constexpr Option table[] = {
    {.name = "printer-dialog",
     .kind = Kind::Choice,
     .where = Run,
     .value = "accept|cancel",
     .byDefault = "accept",
     .help = "the answer to every printer selection"},
    {.name = "preview",
     .kind = Kind::Choice,
     .where = Run,
     .value = "print|exit",
     .byDefault = "exit",
     .help = "the choice made in every preview"},
    {.name = "printer",
     .kind = Kind::Name,
     .where = Run,
     .value = "NAME",
     .byDefault = "the system's default destination",
     .help = "print on the CUPS destination NAME",
     .needs = "the name of a CUPS destination"},
    {.name = "pdf",
     .kind = Kind::Text,
     .where = Run,
     .value = "FILE",
     .byDefault = "",
     .help = "print into the PDF file FILE",
     .needs = "a file name"},
    {.name = "pages",
     .kind = Kind::Text,
     .where = Both,
     .value = "DIR",
     .byDefault = "none: page files are removed",
     .help = "write the page files into DIR and keep them (a folder of your own that nobody "
             "else can write)",
     .needs = "a folder",
     .emptyResets = true,
     .set = [](Target& library, const QString& value) { return library.keepPages(value); }},
    {.name = "now",
     .kind = Kind::DateTime,
     .where = Both,
     .value = "\"YYYY-MM-DD HH:MM:SS\"",
     .byDefault = "the clock",
     .help = "the local date and time the run reads, for reproducible foot lines",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.setNow(value.isEmpty() ? QDateTime() : parseDateTime(value));
             return QString();
         }},
    {.name = "copies",
     .kind = Kind::Number,
     .where = Both,
     .value = "N",
     .byDefault = "the printer's own",
     .help = "print N copies (1 to 9999)",
     .minimum = 1,
     .maximum = 9999,
     .set =
         [](Target& library, const QString& value) {
             library.printChoices().copies = value.toInt();
             return QString();
         }},
    {.name = "page-range",
     .kind = Kind::Name,
     .where = Both,
     .value = "RANGE",
     .byDefault = "all pages",
     .help = "print only these pages, as \"1-3, 7\"",
     .needs = "the pages, as \"1-3, 7\"",
     .set = [](Target& library, const QString& value) { return library.setPageRange(value); }},
    {.name = "sides",
     .kind = Kind::Choice,
     .where = Both,
     .value = "one|two-long|two-short",
     .byDefault = "the printer's own",
     .help = "one-sided, or two-sided bound on the long or the short edge",
     .set =
         [](Target& library, const QString& value) {
             library.printChoices().sides = *sidesFromName(value);
             return QString();
         }},
    {.name = "reverse",
     .kind = Kind::Flag,
     .where = Both,
     .value = "",
     .byDefault = "off: first page first",
     .help = "print the pages last first (the printer reverses its output, or the job sends "
             "them so)",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.printChoices().reverse = value == QLatin1String("1");
             return QString();
         }},
    {.name = "find",
     .kind = Kind::Text,
     .where = Both,
     .value = "TEXT",
     .byDefault = "no finding",
     .help = "find TEXT in every preview: a \"find\" event per match (page, box in form "
             "millimetres: x, y, width, height), then \"find-count\"",
     .needs = "the text to find",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.setFindText(value);
             return QString();
         }},
    {.name = "find-match",
     .kind = Kind::Choice,
     .where = Both,
     .value = "any|case|words|case-words",
     .byDefault = "any",
     .help = "how find matches: in any letter case (any), as typed (case), whole words only "
             "(words), or both (case-words)",
     .set =
         [](Target& library, const QString& value) {
             library.setFindMatch(value.startsWith(QLatin1String("case")),
                                  value.endsWith(QLatin1String("words")));
             return QString();
         }},
    {.name = "form",
     .kind = Kind::Text,
     .where = Both,
     .value = "FILE",
     .byDefault = "the report's \"RepForm\", else the built-in form",
     .help = "fill the report form of FILE (docs/report-form.md); a form that cannot be used "
             "stops before anything runs",
     .needs = "a form file",
     .emptyResets = true,
     .set = [](Target& library, const QString& value) { return library.useForm(value); }},
    {.name = "dump-form",
     .kind = Kind::Flag,
     .where = Run,
     .value = "",
     .byDefault = "",
     .help = "print the built-in report form, the start of a form of one's own"},
    {.name = "strict",
     .kind = Kind::Flag,
     .where = Both,
     .value = "",
     .byDefault = "off",
     .help = "end the script at the first call that shows a stop message or finds no open "
             "report (exit status 2); from Python, such a call raises StopMessageError",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.setStrict(value == QLatin1String("1"));
             return QString();
         }},
    {.name = "author",
     .kind = Kind::Text,
     .where = Both,
     .value = "TEXT",
     .byDefault = "none",
     .help = "the author every PDF names (its information and its XMP metadata)",
     .needs = "the author's name",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.document().author = value;
             return QString();
         }},
    {.name = "subject",
     .kind = Kind::Text,
     .where = Both,
     .value = "TEXT",
     .byDefault = "none",
     .help = "the subject every PDF states",
     .needs = "the subject",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.document().subject = value;
             return QString();
         }},
    {.name = "keywords",
     .kind = Kind::Text,
     .where = Both,
     .value = "TEXT",
     .byDefault = "none",
     .help = "the keywords every PDF states, as one text (\"invoices, 2026\")",
     .needs = "the keywords",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.document().keywords = value;
             return QString();
         }},
    {.name = "lang",
     .kind = Kind::Name,
     .where = Both,
     .value = "LANG",
     .byDefault = "the process locale's, \"en\" without one",
     .help = "the language of every PDF's texts, a BCP 47 tag such as \"de-DE\" (screen "
             "readers speak the texts in it)",
     .needs = "a language tag such as de-DE",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             const QString tag = value.trimmed();
             static const QRegularExpression bcp47(
                 QStringLiteral("^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$"));
             if (!tag.isEmpty() && !bcp47.match(tag).hasMatch())
                 return QStringLiteral(
                            "\"lang\" takes a language tag such as \"de-DE\", not \"%1\".")
                     .arg(value);
             library.document().language = tag;
             return QString();
         }},
    {.name = "attach",
     .kind = Kind::Text,
     .where = Both,
     .value = "FILE",
     .byDefault = "none",
     .help = "carry FILE in every PDF as an associated file, which makes it PDF/A-3b "
             "(repeatable; an XML file, such as an invoice's Factur-X XML, is the document's "
             "alternative form, any other its data); \"\" through colvane_set_option forgets "
             "the files given",
     .needs = "a file name",
     .emptyResets = true,
     .repeatable = true,
     .set =
         [](Target& library, const QString& value) {
             QStringList& files = library.document().attachments;
             if (value.isEmpty()) {
                 files.clear();
                 return QString();
             }
             const QFileInfo file(value);
             if (!file.isFile() || !file.isReadable())
                 return QStringLiteral("The file %1 to attach cannot be read: %2.")
                     .arg(value, file.exists() ? QStringLiteral("it is not a readable file")
                                               : QStringLiteral("it does not exist"));
             files.append(file.absoluteFilePath());
             return QString();
         }},
    {.name = "untagged",
     .kind = Kind::Flag,
     .where = Both,
     .value = "",
     .byDefault = "off: every PDF is tagged (PDF/UA-1)",
     .help = "write PDFs without the structure tree, only for a tool further on that cannot "
             "take tagged files; screen readers then read the page as loose text",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.document().tagged = value != QLatin1String("1");
             return QString();
         }},
    {.name = "no-pdfa",
     .kind = Kind::Flag,
     .where = Both,
     .value = "",
     .byDefault = "off: every PDF is PDF/A-2b (or 3b)",
     .help = "write PDFs that claim no PDF/A (no XMP, output intent or identifier), only for "
             "files that a tool changes later in ways PDF/A forbids, so that they claim nothing "
             "false",
     .emptyResets = true,
     .set =
         [](Target& library, const QString& value) {
             library.document().archival = value != QLatin1String("1");
             return QString();
         }},
    {.name = "version",
     .kind = Kind::Flag,
     .where = Run,
     .value = "",
     .byDefault = "",
     .help = "show the version"},
    {.name = "help",
     .kind = Kind::Flag,
     .where = Run,
     .value = "",
     .byDefault = "",
     .help = "show the usage"},
};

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
