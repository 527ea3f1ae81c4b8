// SPDX-License-Identifier: MIT
#pragma once
// The preview page queue: one record per finished page, page 1 first, each holding only the
// page file's name (`PageFile`, at most 80 characters). Owned by the builder's run state.
// Names of the engine's form "<folder>/<n>.cvp" are kept as the number n with the folder
// once, so that a queue of many thousand pages stays a few bytes a page.
#include <QList>
#include <QString>
#include <QStringList>

namespace colvane {

constexpr int PageFileCapacity = 80;

class PageQueue
{
public:
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // pageNumber counts from 1, as the preview fetches records by position.
    QString pageFile(int pageNumber) const
    {
        return pageNumber >= 1 && pageNumber <= count() ? nameOf(m_entries.at(pageNumber - 1))
                                                        : QString();
    }
    void append(const QString& pageFile)
    {
        const QString name = pageFile.left(PageFileCapacity);
        const qint32 number = numberIn(name);
        if (number >= 0) {
            m_entries.append(number);
            return;
        }
        m_entries.append(-1 - qint32(m_others.size()));
        m_others.append(name);
    }
    QString takeFirst() { return nameOf(m_entries.takeFirst()); }
    void clear()
    {
        m_entries.clear();
        m_others.clear();
        m_folder.clear();
    }
    QStringList pageFiles() const
    {
        QStringList out;
        out.reserve(m_entries.size());
        for (qint32 e : m_entries)
            out.append(nameOf(e));
        return out;
    }

private:
    QString nameOf(qint32 entry) const
    {
        if (entry < 0)
            return m_others.value(-1 - entry);
        return m_folder + QLatin1Char('/') + QString::number(entry) + QLatin1String(".cvp");
    }
    // n for "<folder>/<n>.cvp" in the queue's folder (the first such name sets it); else -1.
    qint32 numberIn(const QString& name)
    {
        if (!name.endsWith(QLatin1String(".cvp")))
            return -1;
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return -1;
        const QStringView digits = QStringView(name).sliced(slash + 1, name.size() - slash - 1 - 4);
        if (digits.isEmpty() || digits.size() > 9 || digits.front() == u'0')
            return -1;
        for (QChar c : digits)
            if (c < u'0' || c > u'9')
                return -1;
        const QStringView folder = QStringView(name).first(slash);
        if (m_entries.isEmpty()) { // a fresh run may use another folder
            m_others.clear();
            m_folder = folder.toString();
        } else if (folder != m_folder) {
            return -1;
        }
        return qint32(digits.toInt());
    }

    QString m_folder;
    QList<qint32> m_entries; // n >= 0: m_folder + "/<n>.cvp"; else m_others[-1 - entry]
    QStringList m_others;
};

} // namespace colvane
