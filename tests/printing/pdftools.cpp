#include "printing/pdftools.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace colvane::testing {

namespace {

QString run(const QString& tool, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(tool), arguments);
    const bool finished = process.waitForFinished(60000) &&
                          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = finished;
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
    for (const char* tool : {"pdfinfo", "pdftotext"})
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

QString pdfPageText(const QString& path, int pageNumber)
{
    const QString page = QString::number(pageNumber);
    const QString text =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), page, QStringLiteral("-l"), page, path, QStringLiteral("-")});
    return text.simplified();
}

} // namespace colvane::testing
