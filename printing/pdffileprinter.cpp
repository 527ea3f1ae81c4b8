// SPDX-License-Identifier: MIT
#include "printing/pdffileprinter.h"

#include "printing/pdfjobwriter.h"
#include "printing/pdfprintjob.h"
#include "printing/printers.h"

#include <QDir>
#include <QFileInfo>

namespace colvane {

namespace {

constexpr qsizetype MaxBaseNameBytes = 200; // leaves room for " (9999).pdf" below NAME_MAX
constexpr int MaxNameAttempts = 9999;

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("The PDF file %1 cannot be written: %2.").arg(path, reason);
}

} // namespace

// Replacing comes before trimming, so a tab at the start turns into '_' and stays, while a plain
// blank is removed. " ../a" becomes " .._a", then ".._a" and finally "_a".
QString pdfFileBaseName(const QString& procedureName)
{
    QString name;
    name.reserve(procedureName.size());
    for (const QChar c : procedureName) {
        const char16_t u = c.unicode();
        // Format characters, such as zero-width and text direction marks, are invisible and can
        // make a name look like another one.
        const bool unsafe = u == u'/' || u == u'\\' || u < 0x20 || u == 0x7f ||
                            (u >= 0x80 && u < 0xa0) || c.category() == QChar::Other_Format;
        name.append(unsafe ? QChar(u'_') : c);
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // Removing the dots can bring a blank to the front, as in ". a".
    name = name.trimmed();

    // Cut by whole characters (surrogate pairs kept together) until the UTF-8 fits.
    qsizetype bytes = 0;
    // Counts UTF-16 units, while the limit is in bytes: 150 letters "é" take 300 bytes, and the
    // first 100 are kept.
    qsizetype keep = 0;
    while (keep < name.size()) {
        // A surrogate pair is measured and kept as one step of four bytes. With 198 bytes used it
        // no longer fits and is left out whole.
        const qsizetype step = name.at(keep).isHighSurrogate() && keep + 1 < name.size() ? 2 : 1;
        const qsizetype charBytes = name.mid(keep, step).toUtf8().size();
        if (bytes + charBytes > MaxBaseNameBytes)
            break;
        bytes += charBytes;
        keep += step;
    }
    // The cut may fall just after a blank, which would otherwise end up in front of ".pdf".
    name = name.left(keep).trimmed();
    return name.isEmpty() ? QStringLiteral("report") : name;
}

QString pdfCandidateFileName(const QString& baseName, int attempt)
{
    if (attempt <= 1)
        return baseName + QStringLiteral(".pdf");
    return QStringLiteral("%1 (%2).pdf").arg(baseName).arg(attempt);
}

// One job of the PDF-file printer; owns the growing PDF until finish() moves it into place.
class PdfFileJob : public PdfPrintJob
{
public:
    // The job shares the printer's state instead of pointing to the printer, so it can record its
    // path even if the printer object is gone by then.
    PdfFileJob(std::unique_ptr<PdfJobWriter> writer, QString path, QString folder, QString baseName,
               std::shared_ptr<PdfFilePrinter::Shared> shared)
        : PdfPrintJob(std::move(writer)), m_path(std::move(path)), m_folder(std::move(folder)),
          m_baseName(std::move(baseName)), m_shared(std::move(shared))
    {
    }

protected:
    // Names the first candidate, the same path startJob() announced as intended.
    QString preparationFailure(const QString& reason) const override
    {
        return cannotWrite(target(1), reason);
    }

    // The outcome becomes Printed only on the last line; a failed move returns early with just the
    // reason filled in.
    void deliver(PdfJobWriter& writer, PrintJobResult& result) override
    {
        // Done before the move, so that the file is already readable when it appears under its
        // final name.
        writer.makeUserReadable();
        if (!m_path.isEmpty()) {
            if (const Status moved = writer.moveReplacing(m_path); !moved) {
                result.reason = cannotWrite(m_path, moved.message);
                return;
            }
        } else {
            // Candidates come from target(), at most MaxNameAttempts of them; a taken name leads
            // to the next number, not to an overwrite.
            const Result<QString> moved = writer.moveToFreeName(
                [this](int attempt) { return target(attempt); }, MaxNameAttempts);
            if (!moved) {
                result.reason = cannotWrite(target(1), moved.error());
                return;
            }
            // Corrects the path startJob() stored when a numbered name was used, such as "run
            // (2).pdf" in place of "run.pdf". A path named by the user needs no correction.
            m_shared->lastPath = moved.value();
        }
        result.outcome = PrintJobResult::Outcome::Printed;
    }

private:
    QString target(int attempt) const
    {
        return m_path.isEmpty()
                   ? m_folder + QLatin1Char('/') + pdfCandidateFileName(m_baseName, attempt)
                   : m_path;
    }

    QString m_path;     // named by the user; empty when the program picks
    QString m_folder;   // where a picked name goes
    QString m_baseName; // the picked name without ".pdf"
    std::shared_ptr<PdfFilePrinter::Shared> m_shared;
};

// Made absolute once, so a later change of the current folder does not move the target.
PdfFilePrinter::PdfFilePrinter(const QString& path)
    : m_path(path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath())
{
}

// The current folder is read on each call, so the last text can change until the first job starts.
QString PdfFilePrinter::deviceName() const
{
    if (!m_path.isEmpty())
        return m_path;
    if (!m_shared->lastPath.isEmpty())
        return m_shared->lastPath;
    return QStringLiteral("PDF file in ") + QDir::currentPath();
}

Result<std::unique_ptr<PrintJob>> PdfFilePrinter::startJob(const PrintJobRequest& request)
{
    using R = Result<std::unique_ptr<PrintJob>>;
    const QString folder =
        m_path.isEmpty() ? QDir::currentPath() : QFileInfo(m_path).absolutePath();
    const QString baseName = pdfFileBaseName(request.procedureName);
    const QString intended =
        m_path.isEmpty() ? folder + QLatin1Char('/') + pdfCandidateFileName(baseName, 1) : m_path;
    // Stored before anything can fail, so that deviceName() names the file a failed job was meant
    // to write.
    m_shared->lastPath = intended;

    // Refused at the start, before any page is drawn for a file that could not be put there.
    if (!m_path.isEmpty() && QFileInfo(m_path).isDir())
        return R::failure(cannotWrite(m_path, qt_error_string(EISDIR)));
    const Result<PdfDocumentInfo> info = pdfDocumentInfo(request);
    if (!info)
        return R::failure(cannotWrite(intended, info.error()));
    Result<std::unique_ptr<PdfJobWriter>> writer = PdfJobWriter::create(folder, info.value());
    if (!writer)
        return R::failure(cannotWrite(intended, writer.error()));
    // The job keeps the folder found above, so changing the current folder while it is drawn does
    // not redirect the file.
    std::unique_ptr<PrintJob> job =
        std::make_unique<PdfFileJob>(std::move(writer.value()), m_path, folder, baseName, m_shared);
    return R(std::move(job));
}

std::shared_ptr<PrinterPort> makePdfFilePrinter(const QString& path)
{
    return std::make_shared<PdfFilePrinter>(path);
}

} // namespace colvane
