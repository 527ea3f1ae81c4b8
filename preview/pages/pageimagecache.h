// SPDX-License-Identifier: MIT
#pragma once
// Rendered page pictures by page number and device-pixel size, least recently used first
// out, within a byte bound that does not depend on the report's length. Used on the UI
// thread only; the images are implicitly shared, so a cell keeps its picture after eviction.
#include <QHash>
#include <QImage>
#include <QSize>
#include <list>

namespace colvane {

struct PageImageKey
{
    int pageNumber = 0;
    QSize sizePx;
    bool operator==(const PageImageKey&) const = default;
};
size_t qHash(const PageImageKey& key, size_t seed = 0);

class PageImageCache
{
public:
    explicit PageImageCache(qint64 boundBytes = 64ll * 1024 * 1024);

    // The picture, made most recently used; a null image when absent.
    QImage find(const PageImageKey& key);
    bool contains(const PageImageKey& key) const { return m_entries.contains(key); }
    // Inserts or replaces; evicts the least recently used until within the bound. A picture
    // larger than the whole bound is not kept.
    void insert(const PageImageKey& key, const QImage& image);
    void clear();

    qint64 bytes() const { return m_bytes; }
    qint64 boundBytes() const { return m_boundBytes; }
    int count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QImage image;
        std::list<PageImageKey>::iterator use;
    };
    void evict(const PageImageKey& key);

    qint64 m_boundBytes;
    qint64 m_bytes = 0;
    QHash<PageImageKey, Entry> m_entries;
    std::list<PageImageKey> m_uses; // front = most recently used
};

} // namespace colvane
