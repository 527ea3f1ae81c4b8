#include "printing/pdftools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace colvane::testing {

namespace {

QString run(const QString& tool, const QStringList& arguments, bool* ok = nullptr,
            QString* errors = nullptr)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(tool), arguments);
    const bool finished = process.waitForFinished(60000) &&
                          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = finished;
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString infoField(const QString& path, const QString& field)
{
    bool ok = false;
    const QString info = run(QStringLiteral("pdfinfo"), {path}, &ok);
    if (!ok)
        return {};
    const QRegularExpression line(
        QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(info);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

QString missingPdfTools()
{
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 not installed (poppler-utils); scripts/setup.sh installs it")
                .arg(QString::fromLatin1(tool));
    return {};
}

int pdfPageCount(const QString& path)
{
    bool ok = false;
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
    const QRegularExpression line(QStringLiteral("^Page\\s+%1 size:\\s*(.*)$").arg(pageNumber),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(info);
    return ok && match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString pdfTitle(const QString& path)
{
    return infoField(path, QStringLiteral("Title"));
}

int pdfEmbeddedFontCount(const QString& path)
{
    bool ok = false;
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}, &ok).split(QLatin1Char('\n'));
    if (!ok)
        return -1;
    // name type encoding emb sub uni object ID: "emb" is the fourth column from the end.
    int embedded = 0;
    for (const QString& line : lines.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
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
    return text.simplified();
}

} // namespace colvane::testing
