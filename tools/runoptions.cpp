#include "tools/runoptions.h"

namespace colvane {

namespace {
using R = Result<RunOptions>;
constexpr int MaxCopies = 9999;

const QStringList& valueOptions()
{
    static const QStringList options = {
        QStringLiteral("--printer-dialog"), QStringLiteral("--preview"),
        QStringLiteral("--printer"),        QStringLiteral("--pdf"),
        QStringLiteral("--pages"),          QStringLiteral("--now"),
        QStringLiteral("--copies"),         QStringLiteral("--page-range"),
        QStringLiteral("--sides"),          QStringLiteral("--find"),
        QStringLiteral("--find-match"),
    };
    return options;
}
} // namespace

Result<RunOptions> parseRunOptions(const QStringList& arguments)
{
    RunOptions options;
    bool scriptGiven = false;
    bool onlyFiles = false;
    for (int i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        if (!onlyFiles && argument == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        if (onlyFiles || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            if (scriptGiven)
                return R::failure(QStringLiteral("only one script file can be given"));
            scriptGiven = true;
            options.scriptFile =
                argument == QLatin1String("-") && !onlyFiles ? QString() : argument;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--")))
            return R::failure(QStringLiteral("unknown option %1").arg(argument));
        if (argument == QLatin1String("--help")) {
            options.help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        if (argument == QLatin1String("--strict")) {
            options.strict = true;
            continue;
        }
        QString value;
        bool hasValue = false;
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            value = argument.mid(equals + 1);
            argument.truncate(equals);
            hasValue = true;
        }
        if (!valueOptions().contains(argument))
            return R::failure(QStringLiteral("unknown option %1").arg(argument));
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return R::failure(QStringLiteral("%1 needs a value").arg(argument));
            value = arguments.at(++i);
        }

        if (argument == QLatin1String("--printer-dialog")) {
            if (value != QLatin1String("accept") && value != QLatin1String("cancel"))
                return R::failure(
                    QStringLiteral("--printer-dialog takes accept or cancel, not \"%1\"")
                        .arg(value));
            options.acceptPrinterSelection = value == QLatin1String("accept");
        } else if (argument == QLatin1String("--preview")) {
            if (value != QLatin1String("print") && value != QLatin1String("exit"))
                return R::failure(
                    QStringLiteral("--preview takes print or exit, not \"%1\"").arg(value));
            options.printInPreview = value == QLatin1String("print");
        } else if (argument == QLatin1String("--printer")) {
            if (value.trimmed().isEmpty())
                return R::failure(QStringLiteral("--printer needs the name of a CUPS destination"));
            options.cupsPrinter = value;
        } else if (argument == QLatin1String("--pdf")) {
            if (value.isEmpty())
                return R::failure(QStringLiteral("--pdf needs a file name"));
            options.pdfFile = value;
        } else if (argument == QLatin1String("--pages")) {
            if (value.isEmpty())
                return R::failure(QStringLiteral("--pages needs a folder"));
            options.pagesFolder = value;
        } else if (argument == QLatin1String("--copies")) {
            bool ok = false;
            const int copies = value.toInt(&ok);
            if (!ok || copies < 1 || copies > MaxCopies)
                return R::failure(QStringLiteral("--copies takes a number from 1 to %1, not \"%2\"")
                                      .arg(MaxCopies)
                                      .arg(value));
            options.copies = copies;
        } else if (argument == QLatin1String("--page-range")) {
            if (value.trimmed().isEmpty())
                return R::failure(QStringLiteral("--page-range needs the pages, as \"1-3, 7\""));
            options.pageRange = value;
        } else if (argument == QLatin1String("--sides")) {
            if (value == QLatin1String("one") || value == QLatin1String("two-long") ||
                value == QLatin1String("two-short"))
                options.sides = value;
            else
                return R::failure(
                    QStringLiteral("--sides takes one, two-long or two-short, not \"%1\"")
                        .arg(value));
        } else if (argument == QLatin1String("--now")) {
            const QDateTime now =
                QDateTime::fromString(value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!now.isValid())
                return R::failure(QStringLiteral("--now takes a local date and time as "
                                                 "\"YYYY-MM-DD HH:MM:SS\", not \"%1\"")
                                      .arg(value));
            options.now = now;
        } else if (argument == QLatin1String("--find")) {
            if (value.isEmpty())
                return R::failure(QStringLiteral("--find needs the text to find"));
            options.findText = value;
        } else if (argument == QLatin1String("--find-match")) {
            static const QStringList modes = {QStringLiteral("any"), QStringLiteral("case"),
                                              QStringLiteral("words"),
                                              QStringLiteral("case-words")};
            if (!modes.contains(value))
                return R::failure(QStringLiteral("--find-match takes any, case, words or "
                                                 "case-words, not \"%1\"")
                                      .arg(value));
            options.findMatchCase = value.startsWith(QLatin1String("case"));
            options.findWholeWords = value.endsWith(QLatin1String("words"));
        }
    }
    if (!options.cupsPrinter.isEmpty() && !options.pdfFile.isEmpty())
        return R::failure(QStringLiteral("--printer and --pdf cannot be used together"));
    return options;
}

QString usageText()
{
    return QStringLiteral(
        "Usage: colvane-run [options] [SCRIPT]\n"
        "\n"
        "Runs a script of report builder calls without a display and prints, on standard\n"
        "output, one JSON object per line for every event a person would have seen or\n"
        "answered (messages, printer selection, preview, notification, print jobs).\n"
        "\n"
        "SCRIPT is a JSON Lines file (standard input when it is missing or \"-\"). Each line\n"
        "is an array of one to three strings or nulls: the method, the second and the\n"
        "third parameter. A missing item or null is an omitted parameter; \"\" is an empty\n"
        "text. Blank lines and lines starting with '#' are skipped. A line holds at most\n"
        "16777216 bytes (16 MiB) before its line end, and no text may hold a NUL character\n"
        "(\\u0000). Example (a script\n"
        "meant for --preview print, as it flushes the previewed pages to the printer):\n"
        "  [\".Open\",\"Sales\"]\n"
        "  [\".XPos\",\"1\",\"1\"]\n"
        "  [\".Head\",\"Invoice No\",\"1\"]\n"
        "  [\".Fld\",\"Field - 1\",\"1\"]\n"
        "  [\".Print\"]\n"
        "  [\".Preview\"]\n"
        "  [\".Flush\"]\n"
        "  [\".Close\"]\n"
        "\n"
        "Options:\n"
        "  --printer-dialog accept|cancel  answer to every printer selection (accept)\n"
        "  --preview print|exit            choice made in every preview (exit)\n"
        "  --printer NAME                  print on the CUPS destination NAME\n"
        "  --pdf FILE                      print into the PDF file FILE\n"
        "  --pages DIR                     write the page files into DIR and keep them (a folder\n"
        "                                  of your own that nobody else can write)\n"
        "  --now \"YYYY-MM-DD HH:MM:SS\"     the local date and time the run reads\n"
        "  --copies N                      print N copies (1 to 9999)\n"
        "  --page-range RANGE              print only these pages, as \"1-3, 7\"\n"
        "  --sides one|two-long|two-short  one-sided, or two-sided bound on the long or\n"
        "                                  the short edge\n"
        "  --find TEXT                     find TEXT in every preview: a \"find\" event per\n"
        "                                  match (page, box in form millimetres: x, y,\n"
        "                                  width, height), then \"find-count\"\n"
        "  --find-match any|case|words|case-words\n"
        "                                  how --find matches: in any letter case (any),\n"
        "                                  as typed (case), whole words only (words)\n"
        "  --strict                        end the script at the first call that shows a stop\n"
        "                                  message or finds no open report (exit status 2)\n"
        "  --version                       show the version\n"
        "  --help                          show this text\n"
        "\n"
        "Without --printer and --pdf the system's default CUPS destination is used, or a\n"
        "PDF file named after the report in the current folder where there is none.\n"
        "--copies, --page-range and --sides are the choices a printer selection would\n"
        "confirm; a CUPS destination's own options hold for the rest. A PDF file gets the\n"
        "chosen pages, written once whatever the copies.\n"
        "\n"
        "Exit status:\n"
        "  0  the whole script ran and every print job reached its printer (whatever\n"
        "     messages the builder showed)\n"
        "  1  a print job failed or was refused (its print-job event has \"ok\":false)\n"
        "  2  a malformed or too long script line (\"line N: ...\" on standard error; the\n"
        "     lines before it have run), with --strict a call that showed a stop message\n"
        "     or found no open report (\"line N: ...\" too), or unusable options\n");
}

} // namespace colvane
