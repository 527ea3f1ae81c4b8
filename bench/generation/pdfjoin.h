#pragma once
// Joins PDF documents written by QPdfWriter into one, pages in order: the join step of the
// parallel drawing prototype. Not a general PDF reader: it relies on the shape QPdfWriter
// gives its files (a classic cross-reference table, one flat page tree, "N 0 obj" objects
// whose dictionaries are text and whose streams follow ">>\nstream\n"). Every object is
// renumbered into one numbering; each chunk's fonts stay its own.
#include "runtime/status.h"

#include <QByteArray>
#include <QList>

class QIODevice;

namespace colvane::bench {

// Writes the joined document to `out`; returns its page count.
Result<int> joinQtPdfs(const QList<QByteArray>& documents, QIODevice& out);

} // namespace colvane::bench
