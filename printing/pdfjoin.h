#pragma once
// Joins PDF documents written by QPdfWriter into one, pages in order, streaming the result to
// a device as each part arrives. Not a general PDF reader: a part must have the shape
// QPdfWriter gives its files (one classic cross-reference section "0 <Size>", one flat page
// tree, objects "N 0 obj" whose dictionaries are text and whose streams follow
// ">>\nstream\n"); anything else is refused with the reason, never guessed at. Every object
// is renumbered into one numbering: object 1 is the joined page tree, the first part's
// catalog and document information are kept, each part keeps its own fonts. The joiner only
// writes to the device (offsets count from where it started); memory held is a number per
// object and per page.
#include "platform/status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <vector>

class QIODevice;

namespace colvane {

class PdfJoin
{
public:
    explicit PdfJoin(QIODevice& out) : m_out(out) {}

    // Appends every page of `document`, which must hold exactly `expectedPages` pages, after
    // the pages appended before. A failure names what is wrong with the part, or says that
    // the device refused the bytes; after a failure the output is unusable.
    Status append(QByteArrayView document, int expectedPages);
    // Writes the page tree, cross-reference table and trailer. Needs at least one part.
    Status finish();

    int pageCount() const { return int(m_kids.size()); }
    int partCount() const { return m_parts; }

private:
    Status write(QByteArrayView bytes);
    Status flushBuffer();

    QIODevice& m_out;
    QByteArray m_buffer;
    qint64 m_written = 0;          // bytes handed to the device so far
    std::vector<qint64> m_offsets; // by object number - 1, from object 1
    std::vector<int> m_kids;       // joined page objects, in page order
    int m_root = 0;                // the kept catalog, joined numbering
    int m_info = 0;                // the kept document information, 0 when none
    int m_parts = 0;
    bool m_failed = false;
};

} // namespace colvane
