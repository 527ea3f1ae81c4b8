#pragma once
// The preview page queue: one record per finished page, page 1 first, each holding only the
// page file's name (`PageFile`, at most 80 characters). Owned by the builder's run state.
#include <QString>
#include <QStringList>

namespace colvane {

constexpr int PageFileCapacity = 80;

class PageQueue
{
public:
    int count() const { return int(m_pageFiles.size()); }
    bool isEmpty() const { return m_pageFiles.isEmpty(); }
    // pageNumber counts from 1, as the preview fetches records by position.
    QString pageFile(int pageNumber) const { return m_pageFiles.value(pageNumber - 1); }
    void append(const QString& pageFile) { m_pageFiles.append(pageFile.left(PageFileCapacity)); }
    QString takeFirst() { return m_pageFiles.takeFirst(); }
    void clear() { m_pageFiles.clear(); }
    const QStringList& pageFiles() const { return m_pageFiles; }

private:
    QStringList m_pageFiles;
};

} // namespace colvane
