// SPDX-License-Identifier: MIT
#pragma once
// The PDF-file printer: every job becomes one PDF file, complete or not there at all.
// Named by the user, the file is written where asked and replaces a file of that name.
// Otherwise the program names it after the run's procedure, "<name>.pdf" in the folder that
// is current when the job starts, and never replaces a file: "<name> (2).pdf" and so on.
// deviceName() is the path of the last job's file (the one written, or the one a failed job
// meant to write); before the first job of a program-named printer, "PDF file in <folder>".
#include "engine/printerport.h"

#include <QString>
#include <memory>

namespace colvane {

class PdfFilePrinter : public PrinterPort
{
public:
    // `path` empty: the program picks the names.
    explicit PdfFilePrinter(const QString& path);

    QString deviceName() const override;
    Result<std::unique_ptr<PrintJob>> startJob(const PrintJobRequest& request) override;

    // The path the user named; empty for a program-named printer.
    QString path() const { return m_path; }

private:
    struct Shared
    {
        QString lastPath; // the file of the last job started
    };
    friend class PdfFileJob;
    QString m_path;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// The file name (no folder, no ".pdf") made from a procedure name: '/', '\' and control
// characters become '_', blanks are trimmed, leading dots dropped, and the name is cut to at
// most 200 bytes of UTF-8 without splitting a character; "report" when nothing is left.
QString pdfFileBaseName(const QString& procedureName);
// The file name of the attempt-th try (from 1): "<base>.pdf", then "<base> (2).pdf", ...
QString pdfCandidateFileName(const QString& baseName, int attempt);

} // namespace colvane
