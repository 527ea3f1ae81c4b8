// SPDX-License-Identifier: MIT
#include "printing/pdftools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace colvane::testing {

namespace {

// Reads facts out of PDF files by running command-line tools (poppler's, mutool and qpdf) and
// picking their printed output apart. The readers of text go through run, which waits up to 60
// seconds and returns standard output, with success and standard error through the optional
// pointers; infoField narrows that to one line of pdfinfo's report. A tool that is not installed,
// hangs, crashes or exits with an error counts as failed. The functions that look for missing
// tools let a test skip before it calls a reader. No result is kept between calls, so they can
// come in any order.
QString run(const QString& tool, const QStringList& arguments, bool* ok = nullptr,
            QString* errors = nullptr)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(tool), arguments);
    // waitForFinished is also false when the program could not be started, so the empty path
    // findExecutable gives for an unknown tool ends here as a failure. When the 60 seconds run
    // out, the QProcess destructor kills the tool on return.
    const bool finished = process.waitForFinished(60000) &&
                          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = finished;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The value of one line of pdfinfo's report; empty when the field is empty or missing.
QString infoField(const QString& path, const QString& field)
{
    bool ok = false;
    const QString info = run(QStringLiteral("pdfinfo"), {path}, &ok);
    if (!ok)
        return {};
    // Blanks and tabs are skipped after the colon, but not line ends: with \s an empty "Title:"
    // would run on and capture the line below it. The multiline option makes ^ and $ match at each
    // line of the report.
    const QRegularExpression line(
        QStringLiteral("^%1:[ \\t]*(.*)$").arg(QRegularExpression::escape(field)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(info);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

QString missingPdfTools()
{
    // The first tool not found is the one named; the search stops there.
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 not installed (poppler-utils); scripts/setup.sh installs it")
                .arg(QString::fromLatin1(tool));
    return {};
}

int pdfPageCount(const QString& path)
{
    bool ok = false;
    // A failed pdfinfo and a report without the field both arrive as an empty string, which toInt
    // rejects, so both become -1.
    const int pages = infoField(path, QStringLiteral("Pages")).toInt(&ok);
    return ok ? pages : -1;
}

QString pdfPageSize(const QString& path)
{
    return infoField(path, QStringLiteral("Page size"));
}

QString pdfPageSizeOf(const QString& path, int pageNumber)
{
    bool ok = false;
    const QString page = QString::number(pageNumber);
    const QString info = run(QStringLiteral("pdfinfo"),
                             {QStringLiteral("-f"), page, QStringLiteral("-l"), page, path}, &ok);
    // Given a page range, pdfinfo writes a numbered line for each page, such as "Page    3 size:
    // 595.276 x 841.89 pts (A4)". The number is padded with blanks, hence \s+ before it.
    const QRegularExpression line(QStringLiteral("^Page\\s+%1 size:\\s*(.*)$").arg(pageNumber),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(info);
    return ok && match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString pdfTitle(const QString& path)
{
    return infoField(path, QStringLiteral("Title"));
}

QString pdfCreationDate(const QString& path)
{
    return infoField(path, QStringLiteral("CreationDate"));
}

int pdfEmbeddedFontCount(const QString& path)
{
    bool ok = false;
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}, &ok).split(QLatin1Char('\n'));
    if (!ok)
        return -1;
    // name type encoding emb sub uni object ID: "emb" is the fourth column from the end.
    int embedded = 0;
    // The first two lines are the column titles and the dashes under them.
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        // The object ID is two words, so "emb" is the fifth word from the end. Counting from the
        // end holds when the type has a blank: "F CID TrueType Identity-H yes yes yes 7 0" has
        // nine words, and the word at 9 - 5 = 4 is the first "yes". The size check drops the empty
        // last line.
        if (columns.size() >= 7 && columns.at(columns.size() - 5) == QLatin1String("yes"))
            ++embedded;
    }
    return embedded;
}

QString pdfProblems(const QString& path)
{
    bool ok = false;
    QString errors;
    run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}, &ok, &errors);
    // A failure without a message gets one here, because an empty result means a sound file.
    if (!ok && errors.isEmpty())
        return QStringLiteral("pdftotext failed");
    return errors.trimmed();
}

QString pdfPageText(const QString& path, int pageNumber)
{
    const QString page = QString::number(pageNumber);
    const QString text =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), page, QStringLiteral("-l"), page, path, QStringLiteral("-")});
    // simplified also takes away the form feed pdftotext puts after a page.
    return text.simplified();
}

QString pdfPageRawText(const QString& path, int pageNumber)
{
    const QString page = QString::number(pageNumber);
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-f"), page,
                                             QStringLiteral("-l"), page, path, QStringLiteral("-")})
        .simplified();
}

QStringList pdfLayoutPages(const QString& path)
{
    bool ok = false;
    const QString text = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), path, QStringLiteral("-")}, &ok);
    if (!ok)
        return {};
    QStringList pages = text.split(QLatin1Char('\f'));
    // Each page ends with a form feed, so two pages "A\fB\f" split into "A", "B" and an empty
    // piece. One piece is removed at most, so a blank last page keeps its entry.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString missingMutool()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mutool")).isEmpty())
        return QStringLiteral("mutool is not installed (mupdf-tools: scripts/setup.sh --tests)");
    return {};
}

QStringList mutoolPageLines(const QString& path, int pageNumber)
{
    const QString text = run(QStringLiteral("mutool"),
                             {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                              QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"),
                              path, QString::number(pageNumber)});
    QStringList lines;
    // Blank lines are dropped and the others trimmed, so the lines tell the order of the texts but
    // not their spacing.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    return lines;
}

} // namespace colvane::testing

namespace colvane::testing {

QList<PdfWord> pdfWords(const QString& path, int pageNumber, bool* read)
{
    const QString page = QString::number(pageNumber);
    bool ok = false;
    const QString xhtml = run(QStringLiteral("pdftotext"),
                              {QStringLiteral("-bbox"), QStringLiteral("-f"), page,
                               QStringLiteral("-l"), page, path, QStringLiteral("-")},
                              &ok);
    // Set before the early return below, so that the caller learns of a failure as well.
    if (read)
        *read = ok;
    // Captures 1 to 4 are the box in the order xMin, yMin, xMax, yMax, and 5 is the text, still
    // with XML escapes. Built once and shared by later calls.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(.*?)</word>)re"));
    QList<PdfWord> words;
    if (!ok)
        return words;
    for (const QRegularExpressionMatch& m : word.globalMatch(xhtml)) {
        QString text = m.captured(5);
        text.replace(QLatin1String("&lt;"), QLatin1String("<"));
        text.replace(QLatin1String("&gt;"), QLatin1String(">"));
        text.replace(QLatin1String("&quot;"), QLatin1String("\""));
        text.replace(QLatin1String("&apos;"), QLatin1String("'"));
        text.replace(QLatin1String("&#39;"), QLatin1String("'"));
        // The ampersand comes last: the page text "&lt;" is written "&amp;lt;", and replacing
        // &amp; first would turn it into "<".
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({text, m.captured(1).toDouble(), m.captured(2).toDouble(),
                      m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

QString missingQpdf()
{
    return QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty()
               ? QStringLiteral("qpdf not installed; scripts/setup.sh installs it")
               : QString();
}

QString qpdfProblems(const QString& path)
{
    bool ok = false;
    QString errors;
    const QString out =
        run(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &ok, &errors);
    // qpdf prints a report for a sound file too, so output alone is no sign of trouble; its
    // closing sentence is looked for, along with a good exit and silence on standard error.
    if (ok && errors.trimmed().isEmpty() &&
        out.contains(QLatin1String("No syntax or stream encoding errors found")))
        return {};
    return (out + errors).trimmed();
}

QStringList pdfFontRows(const QString& path)
{
    bool ok = false;
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}, &ok).split(QLatin1Char('\n'));
    QStringList rows;
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        // The same count from the end as in pdfEmbeddedFontCount; shorter lines, such as the empty
        // last one, are no font rows.
        if (columns.size() >= 7)
            rows.append(columns.first() + QLatin1Char(' ') + columns.at(columns.size() - 5));
    }
    return rows;
}

QImage pdfPageRaster(const QString& path, int pageNumber, int dpi)
{
    const QString page = QString::number(pageNumber);
    QProcess process;
    // Does not go through run, which decodes the output as UTF-8 and would damage the picture's
    // bytes. Without an output name pdftoppm writes the picture to standard output, and -gray
    // makes it a PGM.
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                  {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi),
                   QStringLiteral("-f"), page, QStringLiteral("-l"), page, path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QImage image;
    image.loadFromData(process.readAllStandardOutput(), "PGM");
    return image;
}

} // namespace colvane::testing
