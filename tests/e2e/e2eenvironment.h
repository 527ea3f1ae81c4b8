// SPDX-License-Identifier: MIT
#pragma once
// The process-wide set-up of an end-to-end run, made before the QApplication exists so that
// Qt's print dialog and the program's libcups calls see only the private scheduler: a
// private runtime folder (XDG_RUNTIME_DIR) and a private CUPS scheduler (CUPS_SERVER set to
// its socket) with the queues "Capture", the default, which captures every job as a PDF,
// "Duplex", which captures them as well and prints both sides, and "Refusing", which rejects
// jobs. Owns the scheduler and the folders.
#include "support/cupsfixture.h"

#include <QString>
#include <QTemporaryDir>

namespace colvane::testing {

inline const QString CaptureQueue = QStringLiteral("Capture");
inline const QString DuplexQueue = QStringLiteral("Duplex");
inline const QString RefusingQueue = QStringLiteral("Refusing");

class E2eEnvironment
{
public:
    // False when a tool is missing or the scheduler did not start; why() says which.
    bool start();
    QString why() const { return m_why; }
    CupsFixture& cups() { return m_cups; }

private:
    QTemporaryDir m_runtimeFolder;
    CupsFixture m_cups;
    QString m_why;
};

// Empty when pdftotext and pdftoppm are installed; otherwise why a test must skip.
QString missingPopplerTools();
// The text of a PDF file with its layout kept (pdftotext -layout), or empty.
QString pdfLayoutText(const QString& path);
// Renders page 1 of a PDF file into a PNG file at `dpi` (pdftoppm); false on failure.
bool pdfPageToPng(const QString& pdfPath, const QString& pngPath, int dpi);

} // namespace colvane::testing
