// SPDX-License-Identifier: MIT
#include "tools/runoptions.h"

#include "platform/options.h"

namespace colvane {

namespace {
using R = Result<RunOptions>;
using options::Kind;
using options::Option;

// The value of an option that only colvane-run has.
void setOwn(RunOptions& run, const Option& option, const QString& value)
{
    // Compares with the name in the table row, without the leading dashes. The two choices become
    // booleans by testing for one word, so the other word gives false; a name that no branch knows
    // leaves the run unchanged.
    const QLatin1String name(option.name);
    if (name == QLatin1String("printer-dialog"))
        run.acceptPrinterSelection = value == QLatin1String("accept");
    else if (name == QLatin1String("preview"))
        run.printInPreview = value == QLatin1String("print");
    else if (name == QLatin1String("printer"))
        run.cupsPrinter = value;
    else if (name == QLatin1String("pdf"))
        run.pdfFile = value;
    else if (name == QLatin1String("help"))
        run.help = true;
    else if (name == QLatin1String("version"))
        run.version = true;
    else if (name == QLatin1String("dump-form"))
        run.dumpForm = true;
}

// The row's distance from the start of the table, so a smaller number means an earlier option. The
// name must be one of the table's, since find gives null for an unknown one; setLibrary passes
// names taken from rows that were found.
qsizetype rowOf(QStringView name)
{
    return options::find(name) - options::table;
}

// Inserts or replaces one library option so that the list stays sorted by table row, whatever the
// order on the command line. That sorting is what lets a count of earlier entries serve as the
// insert position.
void setLibrary(RunOptions& run, const Option& option, const QString& value)
{
    const QString name = QLatin1String(option.name);
    qsizetype at = 0; // kept in the order of the table
    // With rows 2 and 7 already in the list, a new option of row 5 counts one earlier entry and
    // goes in at index 1, between them.
    for (auto& given : run.library) {
        if (given.first == name && option.repeatable) {
            ++at; // each adds a value, after those given before
            continue;
        }
        // An option that is not repeatable has at most one entry, so a later value overwrites the
        // earlier one in its place and the position need not be counted.
        if (given.first == name) {
            given.second = value;
            return;
        }
        if (rowOf(given.first) < rowOf(name))
            ++at;
    }
    run.library.insert(at, {name, value});
}
} // namespace

// Looks from the front, so for a repeatable option given several times this is the first value;
// the others are reached through the list itself. An option given with an empty text cannot be
// told from one not given.
QString RunOptions::value(const char* name) const
{
    for (const auto& given : library)
        if (given.first == QLatin1String(name))
            return given.second;
    return {};
}

// Goes through the arguments once and stops at the first one it cannot use. --help and --version
// merely set their fields, so an unusable argument after them still makes the whole result a
// failure.
Result<RunOptions> parseRunOptions(const QStringList& arguments)
{
    RunOptions run;
    bool scriptGiven = false;
    bool onlyFiles = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        // Only the first "--" is a separator. After it each argument is a file name, even one that
        // starts with '-' or is another "--".
        if (!onlyFiles && argument == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        if (onlyFiles || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            if (scriptGiven)
                return R::failure(QStringLiteral("only one script file can be given"));
            scriptGiven = true;
            // A plain "-" becomes the empty name that stands for standard input; after "--" it is
            // kept and means a file called "-".
            run.scriptFile = argument == QLatin1String("-") && !onlyFiles ? QString() : argument;
            continue;
        }
        QString value;
        bool hasValue = false;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        // Splits at the first '=', so "--pdf=a=b.pdf" gives the option "--pdf" and the value
        // "a=b.pdf". With "--pdf=" the value is empty but counts as given, so the next argument is
        // not taken for it.
        if (equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        // An argument with a single dash, such as "-h", is never looked up and ends as an unknown
        // option.
        const Option* option =
            argument.startsWith(QLatin1String("--")) ? options::find(argument.mid(2)) : nullptr;
        // The null test must come first, as the others read the row. A row that does not apply to
        // colvane-run and a flag written with a value, such as "--help=1", get the same message as
        // an unknown name.
        if (!option || !(option->where & options::Run) || (option->kind == Kind::Flag && hasValue))
            return R::failure(QStringLiteral("unknown option %1").arg(argument));
        if (option->kind == Kind::Flag) {
            // A flag has no text of its own; "1" is what a library flag is stored with, while
            // setOwn ignores the value of a flag.
            value = QStringLiteral("1");
        } else {
            if (!hasValue) {
                if (i + 1 >= arguments.size())
                    return R::failure(QStringLiteral("%1 needs a value").arg(argument));
                // Moves the loop past the value so that it is not read again as an argument. It is
                // taken as it stands, even when it starts with '-': "--pdf --help" names a file
                // "--help".
                value = arguments.at(++i);
            }
            // The value is checked before it is stored, whichever way it was given; an empty
            // reason means that it is accepted.
            if (const QString why = options::refusal(*option, value, argument, true);
                !why.isEmpty())
                return R::failure(why);
        }
        if (option->where & options::Library)
            setLibrary(run, *option, value);
        else
            setOwn(run, *option, value);
    }
    // Tested after the loop so that the order of the two options does not matter.
    if (!run.cupsPrinter.isEmpty() && !run.pdfFile.isEmpty())
        return R::failure(QStringLiteral("--printer and --pdf cannot be used together"));
    return run;
}

namespace {
// `text` wrapped at `width` columns, every line after the first indented by `indent`.
QString wrapped(const QString& text, int first, int indent, int width)
{
    // `column` is where the next character would go. The first line starts at `first` because the
    // caller has already filled the columns before it.
    QString out;
    int column = first;
    bool lineEmpty = true;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // The 1 is the space before the word. At column 80 and width 90 a word of 9 characters
        // still fits (80 + 1 + 9 = 90), one of 10 moves down. A word too long for any line is put
        // on an empty line and runs over, as breaking again would not help.
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += int(word.size());
        lineEmpty = false;
    }
    return out;
}
} // namespace

QString usageText()
{
    constexpr int HelpColumn = 34;
    constexpr int Width = 90;
    QString list;
    for (const Option& option : options::table) {
        if (!(option.where & options::Run))
            continue;
        QString syntax = QStringLiteral("  --") + QLatin1String(option.name);
        // An empty value text in the row means that there is nothing to show after the name.
        if (*option.value)
            syntax += QLatin1Char(' ') + QLatin1String(option.value);
        QString help = QLatin1String(option.help);
        if (option.kind == Kind::Choice)
            help += QStringLiteral(" (%1)").arg(QLatin1String(option.byDefault));
        // Keeps at least two spaces before the help: a syntax of 32 characters is padded to 34,
        // one of 33 gets a line of its own and the help starts at column 34 of the next.
        if (syntax.size() + 2 > HelpColumn) {
            list += syntax + QLatin1Char('\n') + QString(HelpColumn, QLatin1Char(' '));
        } else {
            list += syntax.leftJustified(HelpColumn);
        }
        list += wrapped(help, HelpColumn, HelpColumn, Width) + QLatin1Char('\n');
    }
    // The limits and exit statuses below are fixed text. 16777216 repeats MaxScriptLineBytes (16 *
    // 1024 * 1024), so a change of that constant has to be made here too.
    return QStringLiteral(
               "Usage: colvane-run [options] [SCRIPT]\n"
               "\n"
               "Runs a script of report builder calls without a display and prints, on "
               "standard\n"
               "output, one JSON object per line for every event a person would have seen or\n"
               "answered (messages, printer selection, preview, notification, print jobs).\n"
               "\n"
               "SCRIPT is a JSON Lines file (standard input when it is missing or \"-\"). Each "
               "line\n"
               "is an array of one to three strings or nulls: the method, the second and the\n"
               "third parameter. A missing item or null is an omitted parameter; \"\" is an "
               "empty\n"
               "text. Blank lines and lines starting with '#' are skipped. A line holds at most\n"
               "16777216 bytes (16 MiB) before its line end, and no text may hold a NUL "
               "character\n"
               "(\\u0000). Example (a script meant for --preview print, as it flushes the\n"
               "previewed pages to the printer):\n"
               "  [\".Open\",\"Sales\"]\n"
               "  [\".XPos\",\"1\",\"1\"]\n"
               "  [\".Head\",\"Invoice No\",\"1\"]\n"
               "  [\".Fld\",\"Field - 1\",\"1\"]\n"
               "  [\".Print\"]\n"
               "  [\".Preview\"]\n"
               "  [\".Flush\"]\n"
               "  [\".Close\"]\n"
               "\n"
               "Options:\n") +
           list +
           QStringLiteral(
               "\n"
               "Without --printer and --pdf the system's default CUPS destination is used, or "
               "a\n"
               "PDF file named after the report in the current folder where there is none.\n"
               "--copies, --page-range and --sides are the choices a printer selection would\n"
               "confirm; a CUPS destination's own options hold for the rest. A PDF file gets "
               "the\n"
               "chosen pages, written once whatever the copies.\n"
               "\n"
               "Exit status:\n"
               "  0  the whole script ran and every print job reached its printer (whatever\n"
               "     messages the builder showed)\n"
               "  1  a print job failed or was refused (its print-job event has \"ok\":false),\n"
               "     or a report could not be opened (\"The report could not be opened: ...\",\n"
               "     such as a --pages folder in use by another run)\n"
               "  2  a malformed or too long script line (\"line N: ...\" on standard error; "
               "the\n"
               "     lines before it have run), with --strict a call that showed a stop message\n"
               "     or found no open report (\"line N: ...\" too), or unusable options\n");
}

} // namespace colvane
