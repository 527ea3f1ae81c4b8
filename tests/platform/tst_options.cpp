// SPDX-License-Identifier: MIT
// The option table (platform/options.h) is the one source of the options: docs/options.md
// and the OPTIONS of colvane-run(1) are made from it (COLVANE_UPDATE_GOLDEN=1 rewrites them),
// every library option is a keyword of the Python Report (python/colvane/_options.py, made
// from it too), and the checks of the values say what the table says.
#include "platform/options.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace colvane::options;

namespace {

// Builds the option texts in memory from the table and compares them with the files in the source
// tree. optionsMarkdown, manOptions and pythonOptions each go through the rows in table order, and
// sameAsSource compares the result or, in update mode, writes it. The remaining slots check rules
// the table's rows must keep, on which the text builders rely, and the exact wording of refusals.
QString sourcePath(const char* relative)
{
    return QStringLiteral(COLVANE_SOURCE_DIR "/") + QLatin1String(relative);
}

// A file that cannot be opened reads as empty, so the comparison fails rather than the program.
// Without the Text flag the line ends stay as they are on disk.
QString readSource(const char* relative)
{
    QFile file(sourcePath(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Compares `actual` with the file's text; COLVANE_UPDATE_GOLDEN=1 writes it instead.
bool sameAsSource(const char* relative, const QString& actual)
{
    // It is the presence of the variable that counts, so setting it to 0 writes the files too. In
    // this mode the test passes whenever the writing succeeds and says nothing about earlier
    // differences.
    if (qEnvironmentVariableIsSet("COLVANE_UPDATE_GOLDEN")) {
        QFile file(sourcePath(relative));
        // write() counts bytes, so it is compared with the length of the UTF-8 form, which exceeds
        // the number of characters once the text is not plain ASCII.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(actual.toUtf8()) == actual.toUtf8().size();
    }
    return readSource(relative) == actual;
}

// Needs a help text that is not empty, since it changes the first character, and one without a
// full stop, since it adds one. namesAreUniqueAndComplete holds the table to both.
QString sentence(const char* help)
{
    QString s = QString::fromUtf8(help);
    s[0] = s.at(0).toUpper();
    return s + QLatin1Char('.');
}

// A bare "|" would end the cell of a Markdown table.
QString markdownCell(QString text)
{
    return text.replace(QLatin1Char('|'), QLatin1String("\\|"));
}

// What is shown depends on the kind: a number gives its range, such as "1 to 9999" for copies, and
// a choice lists its words. Only the remaining kinds show the row's own value text.
QString valueColumn(const Option& o)
{
    if (o.kind == Kind::Flag)
        return QStringLiteral("`1` or `0`");
    if (o.kind == Kind::Choice)
        return QStringLiteral("`") + choicesOf(o).join(QStringLiteral("`, `")) + QLatin1Char('`');
    if (o.kind == Kind::Number)
        return QStringLiteral("%1 to %2").arg(o.minimum).arg(o.maximum);
    return QStringLiteral("`") + QString::fromUtf8(o.value) + QLatin1Char('`');
}

// The prose is part of the compared text as well, so a change to the wording of the page has to be
// made here.
QString optionsMarkdown()
{
    QString out = QStringLiteral(
        "# Options\n"
        "\n"
        "<!-- Made from platform/options.h by tests/platform/tst_options.cpp: edit the table "
        "there and run\n"
        "     COLVANE_UPDATE_GOLDEN=1 build/default/tests/platform/tst_options -->\n"
        "\n"
        "## Options of the library\n"
        "\n"
        "Set with `colvane_set_option(name, value)` (C), as keywords of `colvane.Report` and "
        "`colvane.set_options`\n"
        "(Python, `-` written `_`), and as `--name VALUE` of colvane-run. A value the option "
        "does not take is\n"
        "refused with `COLVANE_BAD_ARGUMENT` and the reason in `colvane_last_error()` "
        "(`ColvaneError` in Python;\n"
        "colvane-run says it on standard error and exits with status 2). An option holds until "
        "it is set again or\n"
        "`colvane_shutdown`.\n"
        "\n"
        "| Option | Python | Value | Empty value | Default | Meaning |\n"
        "|---|---|---|---|---|---|\n");
    for (const Option& o : table) {
        // A bit test: an option that applies to both the library and colvane-run belongs in this
        // first table.
        if (!(o.where & Library))
            continue;
        const QString python =
            pythonKeyword(o) + (o.kind == Kind::Number ? QStringLiteral(": int")
                                : o.kind == Kind::Flag ? QStringLiteral(": bool")
                                                       : QStringLiteral(": str"));
        // One arg() call fills all six places in a single pass, so a percent sign in a help text
        // cannot be mistaken for a place marker.
        out +=
            QStringLiteral("| `%1` | `%2` | %3 | %4 | %5 | %6 |\n")
                .arg(QLatin1String(o.name), python, markdownCell(valueColumn(o)),
                     o.emptyResets ? QStringLiteral("the default") : QStringLiteral("refused"),
                     markdownCell(QString::fromUtf8(o.byDefault)), markdownCell(sentence(o.help)));
    }
    out += QStringLiteral("\n## Options of colvane-run\n\n"
                          "Written `--name VALUE` or `--name=VALUE`; the library's options "
                          "above are colvane-run's too.\n\n"
                          "| Option | Default | Meaning |\n|---|---|---|\n");
    for (const Option& o : table) {
        // Compared for equality, not by bit: only options that belong to colvane-run alone are
        // listed here, as the shared ones are in the table above.
        if (o.where != Run)
            continue;
        QString syntax = QStringLiteral("--") + QLatin1String(o.name);
        if (*o.value)
            syntax += QLatin1Char(' ') + QLatin1String(o.value);
        out += QStringLiteral("| `%1` | %2 | %3 |\n")
                   .arg(markdownCell(syntax), markdownCell(QString::fromUtf8(o.byDefault)),
                        markdownCell(sentence(o.help)));
    }
    out += QStringLiteral(
        "\n## Adding an option\n"
        "\n"
        "1. A row in the table of platform/options.h: name, kind of value, where it applies, "
        "default, help text.\n"
        "   colvane-run's parser and `--help` and the checks of `colvane_set_option` follow "
        "from it.\n"
        "2. What it does: a library option's row says it (`set`, through `options::Target`, "
        "which capi/colvane_c.cpp\n"
        "   implements; a new kind of reach adds a member there); one of colvane-run's own is "
        "done by\n"
        "   tools/runoptions.cpp `setOwn` and tools/colvanerun.cpp.\n"
        "3. `COLVANE_UPDATE_GOLDEN=1 build/default/tests/platform/tst_options` rewrites this "
        "page, the OPTIONS of\n"
        "   colvane-run(1) and the Python keywords (python/colvane/_options.py); "
        "`scripts/man3.py --write` then\n"
        "   rewrites colvane(3).\n");
    return out;
}

// Backslashes are doubled first; in the other order the ones added before hyphens would be doubled
// too. "--now" becomes "\-\-now".
QString roff(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('-'), QLatin1String("\\-"));
}

QString manOptions()
{
    QString out = QStringLiteral(".SH OPTIONS\n");
    for (const Option& o : table) {
        // By bit this time, so the manual page also lists the options shared with the library.
        if (!(o.where & Run))
            continue;
        out += QStringLiteral(".TP\n");
        const QString name = roff(QStringLiteral("--") + QLatin1String(o.name));
        // .BI sets its arguments in bold and italic by turns and joins them without a gap, so the
        // blank before the value stands inside the quotes. A quote within a quoted roff argument
        // is written twice.
        if (*o.value)
            out += QStringLiteral(".BI %1 \" %2\"\n")
                       .arg(name, roff(QString::fromUtf8(o.value))
                                      .replace(QLatin1Char('"'), QLatin1String("\"\"")));
        else
            out += QStringLiteral(".B %1\n").arg(name);
        QString text = sentence(o.help);
        if (*o.byDefault)
            text += QStringLiteral(" Default: %1.").arg(QString::fromUtf8(o.byDefault));
        // Escaped only after the default has been added, so that both parts go through roff()
        // exactly once.
        out += roff(text) + QLatin1Char('\n');
    }
    return out;
}

// Makes a Python string literal. Backslashes go first here too, or the ones put before quotes
// would be doubled and the literal would end early.
QString pythonText(const char* text)
{
    return QLatin1Char('"') +
           QString::fromUtf8(text)
               .replace(QLatin1Char('\\'), QLatin1String("\\\\"))
               .replace(QLatin1Char('"'), QLatin1String("\\\"")) +
           QLatin1Char('"');
}

// python/colvane/_options.py: each library option, in the table's order, with the Python type
// of its value and its help text.
QString pythonOptions()
{
    QString out = QStringLiteral(
        "# SPDX-License-Identifier: MIT\n"
        "# Made from platform/options.h by tests/platform/tst_options.cpp: edit the table there "
        "and run\n"
        "#     COLVANE_UPDATE_GOLDEN=1 build/default/tests/platform/tst_options\n"
        "\"\"\"The library's options (docs/options.md), each a keyword of colvane.Report and "
        "colvane.set_options:\n"
        "the keyword, the type of its value and what the option does.\"\"\"\n"
        "\n"
        "OPTIONS = {\n");
    for (const Option& o : table) {
        if (!(o.where & Library))
            continue;
        // The first match wins: a repeatable option is a list of str whatever its kind.
        const char* type = o.repeatable               ? "list of str"
                           : o.kind == Kind::Number   ? "int"
                           : o.kind == Kind::Flag     ? "bool"
                           : o.kind == Kind::DateTime ? "str or datetime"
                                                      : "str";
        out += QStringLiteral("    \"%1\": (\"%2\",\n        %3),\n")
                   .arg(pythonKeyword(o), QLatin1String(type), pythonText(o.help));
    }
    return out + QStringLiteral("}\n");
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesAreUniqueAndComplete();
    void optionsPageIsMadeFromTheTable();
    void manualOptionsAreMadeFromTheTable();
    void pythonKeywordsAreMadeFromTheTable();
    void refusals_data();
    void refusals();
};

void TestOptions::namesAreUniqueAndComplete()
{
    QStringList names;
    for (const Option& o : table) {
        QVERIFY2(!names.contains(QLatin1String(o.name)), o.name);
        names << QLatin1String(o.name);
        // sentence() depends on both halves of this rule: a text to capitalise and no full stop at
        // its end.
        QVERIFY2(*o.help && !QString::fromUtf8(o.help).endsWith(QLatin1Char('.')), o.name);
        // A flag has no value text and every other kind has one; the builders above take an empty
        // text to mean an option written without a value.
        QVERIFY2((o.kind == Kind::Flag) == !*o.value, o.name);
        // The needs text must be filled for the kinds Text and Name and empty for the others.
        QVERIFY2(o.kind != Kind::Text && o.kind != Kind::Name ? !*o.needs : *o.needs != 0, o.name);
        // Compares addresses: find must return the table's own row, not merely one that looks the
        // same.
        QCOMPARE(find(QString::fromLatin1(o.name)), &o);
        // What a library option does is its row's; colvane-run does its own options.
        QVERIFY2(bool(o.where & Library) == (o.set != nullptr), o.name);
    }
    QCOMPARE(find(u"nope"), nullptr);
}

void TestOptions::optionsPageIsMadeFromTheTable()
{
    QVERIFY2(sameAsSource("docs/options.md", optionsMarkdown()),
             "docs/options.md differs from the table; COLVANE_UPDATE_GOLDEN=1 rewrites it");
}

void TestOptions::manualOptionsAreMadeFromTheTable()
{
    const QString page = readSource("docs/man/colvane-run.1");
    const qsizetype begin = page.indexOf(QLatin1String(".SH OPTIONS\n"));
    QVERIFY(begin >= 0);
    // The search finds the line break before the next heading, and adding 1 moves to the heading
    // itself. With no later heading, -1 becomes 0, which the check below refuses.
    const qsizetype end = page.indexOf(QLatin1String("\n.SH "), begin + 1) + 1;
    QVERIFY(end > begin);
    // The section ends with the table's rows; a paragraph of its own may follow them.
    const qsizetype paragraph = page.indexOf(QLatin1String(".PP\n"), begin);
    // Only a .PP inside this section counts; one in a later section lies beyond end, and the rows
    // then reach to the next heading.
    const qsizetype rowsEnd = paragraph > begin && paragraph < end ? paragraph : end;
    // Only the rows are replaced and the rest of the page is carried over unchanged, so update
    // mode keeps what was written by hand.
    const QString rewritten = page.left(begin) + manOptions() + page.mid(rowsEnd);
    QVERIFY2(sameAsSource("docs/man/colvane-run.1", rewritten),
             "colvane-run.1's OPTIONS differ from the table; COLVANE_UPDATE_GOLDEN=1 rewrites "
             "them");
}

void TestOptions::pythonKeywordsAreMadeFromTheTable()
{
    QVERIFY2(sameAsSource("python/colvane/_options.py", pythonOptions()),
             "python/colvane/_options.py differs from the table; COLVANE_UPDATE_GOLDEN=1 "
             "rewrites it");
}

// An empty why means that the value is accepted. The rows come partly in pairs that differ in one
// respect, such as 9999 and 10000 around the upper limit of copies.
void TestOptions::refusals_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<QString>("why");
    QTest::newRow("number in range") << "copies"
                                     << "9999" << false << "";
    QTest::newRow("number too big")
        << "copies"
        << "10000" << false << "\"copies\" takes a number from 1 to 9999, not \"10000\"";
    QTest::newRow("choice") << "find-match"
                            << "case-words" << true << "";
    QTest::newRow("not a choice") << "preview"
                                  << "later" << true
                                  << "--preview takes print or exit, not \"later\"";
    // The value has the right shape, but February has no 30th day, so the shape alone is not
    // enough.
    QTest::newRow("date and time") << "now"
                                   << "2026-02-30 10:00:00" << true
                                   << "--now takes a local date and time as \"YYYY-MM-DD "
                                      "HH:MM:SS\", not \"2026-02-30 10:00:00\"";
    QTest::newRow("empty text on the command line") << "pdf"
                                                    << "" << true << "--pdf needs a file name";
    QTest::newRow("blank name on the command line")
        << "printer"
        << "  " << true << "--printer needs the name of a CUPS destination";
    // A single blank is a valid text to find, while the printer row above refuses blanks because a
    // name is needed there.
    QTest::newRow("blank text is a text") << "find"
                                          << " " << true << "";
    // An empty text is accepted outside the command line; with commandLine set, the pdf row above
    // shows one refused.
    QTest::newRow("empty text in the library") << "find"
                                               << "" << false << "";
    QTest::newRow("flag") << "strict"
                          << "yes" << false << "\"strict\" takes 1 or 0, not \"yes\"";
}

void TestOptions::refusals()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(bool, commandLine);
    QFETCH(QString, why);
    const Option* row = find(option);
    QVERIFY(row);
    // The message repeats the option as its user wrote it: --preview on the command line, "copies"
    // in quotes for the library.
    const QString spelled =
        commandLine ? QStringLiteral("--") + option : QLatin1Char('"') + option + QLatin1Char('"');
    QCOMPARE(refusal(*row, value, spelled, commandLine), why);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
