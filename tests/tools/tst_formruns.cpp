// SPDX-License-Identifier: MIT
// Report forms of one's own through colvane-run: the sheet of every PDF page, the detail lines
// a page holds and where the page number stands, "Page N of M" right on the last page of a
// long report, a broken form refused before anything runs, --dump-form, and the built-in form
// in a file printing the same bytes as the built-in form itself.
#include "printing/pdftools.h"
#include "support/colvanerun.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace colvane::testing;

namespace {

const QString LetterForm = QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/letter-landscape.json");
const QString A5Form = QStringLiteral(COLVANE_SOURCE_DIR "/docs/forms/a5-portrait.json");
const QString Now = QStringLiteral("--now=2026-12-17 09:05:07");

// ".Open", a column at 1 mm headed "No", `lines` detail lines "Row 1"..., ".Close" without a
// preview: the pages go straight to the printer.
QByteArray rowsScript(int lines)
{
    QByteArray script = R"([".Open","Forms","0"])"
                        "\n"
                        R"([".XPos","1","1"])"
                        "\n"
                        R"([".Head","No","1"])"
                        "\n"
                        R"([".Flush"])"
                        "\n";
    for (int line = 1; line <= lines; ++line)
        script += QByteArrayLiteral(R"([".Fld","Row )") + QByteArray::number(line) +
                  QByteArrayLiteral(R"(","1"])"
                                    "\n"
                                    R"([".Print"])"
                                    "\n");
    return script + R"([".Close"])"
                    "\n";
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` to `path` in place of what was there; whether all of it was written.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush();
}

} // namespace

class TstFormRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work, m_config, m_runtime;

    ColvaneRunResult run(const QStringList& arguments, const QByteArray& script)
    {
        return runColvaneRun(arguments, script,
                             {m_work.path(), m_config.path(), m_runtime.path(),
                              m_work.filePath(QStringLiteral("no-cups"))});
    }
    QString pdf(const QString& name) const { return m_work.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString missing = missingPdfTools(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        QVERIFY(m_work.isValid() && m_config.isValid() && m_runtime.isValid());
    }

    void sheetAndLines_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("pageSize"); // pdfinfo's "Page size"
        QTest::addColumn<int>("linesPerPage");
        QTest::addColumn<QString>("lastPageNumber"); // what the page number shows on page 3
        QTest::newRow("Letter landscape")
            << LetterForm << "792 x 612 pts (letter)" << 32 << "Page 3 of 3";
        QTest::newRow("A5 portrait") << A5Form << "420 x 595 pts (A5)" << 31 << "Page 3";
    }
    void sheetAndLines()
    {
        QFETCH(QString, form);
        QFETCH(QString, pageSize);
        QFETCH(int, linesPerPage);
        QFETCH(QString, lastPageNumber);
        const QString out = pdf(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        const ColvaneRunResult result =
            run({QStringLiteral("--form"), form, QStringLiteral("--pdf"), out, Now},
                rowsScript(2 * linesPerPage + 5));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors + result.events.join(u'\n')));
        QCOMPARE(pdfPageCount(out), 3);
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(pdfPageSizeOf(out, page), pageSize);
        const QString first = pdfPageText(out, 1);
        QVERIFY2(first.contains(QStringLiteral("Row %1 ").arg(linesPerPage)), qPrintable(first));
        QVERIFY(!first.contains(QStringLiteral("Row %1 ").arg(linesPerPage + 1)));
        // In the order the page draws its texts: the blanks of the page picture's places would
        // part its words in a reading by position.
        const QString last = pdfPageRawText(out, 3).simplified();
        QVERIFY2(last.contains(lastPageNumber), qPrintable(last));
        QCOMPARE(qpdfProblems(out), QString());
    }

    // The last page of a long report knows the count; the pages still stream (each page file
    // keeps its picture until the count is known).
    void pageOfPagesOnALongReport()
    {
        const int pages = 20000;
        const QString out = pdf(QStringLiteral("long.pdf"));
        const ColvaneRunResult result =
            run({QStringLiteral("--form"), LetterForm, QStringLiteral("--pdf"), out, Now},
                rowsScript(pages * 32));
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(pdfPageCount(out), pages);
        QVERIFY(pdfPageText(out, 1).simplified().contains(QStringLiteral("Page 1 of 20000")));
        const QString last = pdfPageText(out, pages).simplified();
        QVERIFY2(last.contains(QStringLiteral("Page 20000 of 20000")), qPrintable(last));
        QVERIFY(last.contains(QStringLiteral("Row 640000")));
    }

    void brokenFormsStopBeforeAnything_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("reason"); // after "The report form <file> "
        const QByteArray letter = readAll(LetterForm);
        QTest::newRow("not JSON") << QByteArray(letter).replace("\"version\": 1,", "\"version\" 1,")
                                  << "is not JSON: line 3, column 13: missing name separator";
        QTest::newRow("unknown paper")
            << QByteArray(letter).replace("\"Letter\"", "\"Tabloid\"")
            << "is invalid: form: unknown paper \"Tabloid\" (A4, A5, A3, Letter, Legal, or "
               "{\"width\": ..., \"height\": ...} in the form's unit)";
        QTest::newRow("unknown kind")
            << QByteArray(letter).replace("\"kind\": \"image\"", "\"kind\": \"picture\"")
            << "is invalid: control entry 12: unknown kind \"picture\"";
        QTest::newRow("off the sheet")
            << QByteArray(letter).replace("\"detailArea\": {\"x\": 20, \"y\": 40",
                                          "\"detailArea\": {\"x\": 20, \"y\": 140")
            << "is invalid: detailArea lies outside the sheet (275.0 x 212.5 form mm): it spans "
               "x 20 to 263, y 140 to 270";
    }
    void brokenFormsStopBeforeAnything()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        const QString form = m_work.filePath(QStringLiteral("broken.json"));
        QVERIFY(writeAll(form, json));
        const QString out = pdf(QStringLiteral("broken.pdf"));
        const ColvaneRunResult result =
            run({QStringLiteral("--form"), form, QStringLiteral("--pdf"), out}, rowsScript(3));
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.errors.contains(QStringLiteral("The report form ") + form +
                                        QLatin1Char(' ') + reason),
                 qPrintable(result.errors));
        QVERIFY(result.events.isEmpty());
        QVERIFY(!QFile::exists(out));
    }

    // --dump-form prints the built-in form; that text in a file prints the same bytes.
    void dumpedFormPrintsTheSameBytes()
    {
        const ColvaneRunResult dumped = run({QStringLiteral("--dump-form")}, {});
        QCOMPARE(dumped.exitCode, 0);
        const QByteArray text = dumped.events.join(u'\n').toUtf8() + '\n';
        QCOMPARE(text, readAll(QStringLiteral(COLVANE_SOURCE_DIR "/forms/report.json")));
        const QString copy = m_work.filePath(QStringLiteral("mine.json"));
        QVERIFY(writeAll(copy, text));
        const QString builtIn = pdf(QStringLiteral("built-in.pdf"));
        const QString mine = pdf(QStringLiteral("mine.pdf"));
        QCOMPARE(run({QStringLiteral("--pdf"), builtIn, Now}, rowsScript(120)).exitCode, 0);
        QCOMPARE(run({QStringLiteral("--form"), copy, QStringLiteral("--pdf"), mine, Now},
                     rowsScript(120))
                     .exitCode,
                 0);
        QCOMPARE(pdfPageCount(builtIn), 3);
        QVERIFY(readAll(builtIn) == readAll(mine));
    }
};

QTEST_GUILESS_MAIN(TstFormRuns)
#include "tst_formruns.moc"
