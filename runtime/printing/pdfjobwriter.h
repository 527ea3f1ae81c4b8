#pragma once
// One print job as a PDF: each page is drawn by the one renderer onto a QPdfWriter, at the
// page's own paper size (form millimetres, one twenty-fifth of an inch), with no margins.
// The PDF grows in a hidden temporary file of the folder it is created in, so that nothing
// appears under a final name before the document is complete; the writer owns that file
// and removes it unless it was moved into place.
#include "runtime/pagefile.h"
#include "runtime/status.h"

#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;

namespace colvane {

class PdfJobWriter
{
public:
    // Starts a PDF titled `title` in a new temporary file of `folder`. The failure is the
    // system's reason ("No such file or directory").
    static Result<std::unique_ptr<PdfJobWriter>> create(const QString& folder,
                                                        const QString& title);
    ~PdfJobWriter();
    PdfJobWriter(const PdfJobWriter&) = delete;
    PdfJobWriter& operator=(const PdfJobWriter&) = delete;

    // Draws one more page. False once writing has failed; error() says why.
    bool addPage(const PageDescription& page);
    int pageCount() const { return m_pageCount; }
    // The first failure, as the system's reason; empty while all is well.
    QString error() const { return m_error; }

    // Ends the PDF and makes it durable on disk (flushed and synced).
    Status finishDocument();
    QString temporaryPath() const { return m_temporaryPath; }
    // Gives the finished file the permissions of a new file of the user (umask applied).
    void makeUserReadable();
    // Moves the finished file to `path`, replacing a file there.
    Status moveReplacing(const QString& path);
    // Moves the finished file to the first of candidate(1), candidate(2), ... that names no
    // existing file (never replacing one), trying at most `attempts` names. Returns the name.
    Result<QString> moveToFreeName(const std::function<QString(int attempt)>& candidate,
                                   int attempts);
    // Drops the temporary file; nothing remains.
    void discard();

private:
    class Sink;
    PdfJobWriter() = default;
    void fail(const QString& reason);

    std::unique_ptr<Sink> m_sink;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QString m_title;
    QString m_temporaryPath;
    QString m_error;
    int m_fd = -1;
    int m_pageCount = 0;
    bool m_finished = false;
};

} // namespace colvane
