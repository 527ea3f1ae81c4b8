// SPDX-License-Identifier: MIT
#include "preview/pages/pageimagecache.h"

namespace colvane {

// Keeps a hash from key to picture beside a list of the same keys in order of use; each entry
// holds its list position, so a lookup can move its key to the front without searching.
size_t qHash(const PageImageKey& key, size_t seed)
{
    return qHashMulti(seed, key.pageNumber, key.sizePx.width(), key.sizePx.height());
}

PageImageCache::PageImageCache(qint64 boundBytes) : m_boundBytes(boundBytes) {}

QImage PageImageCache::find(const PageImageKey& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return {};
    m_uses.splice(m_uses.begin(), m_uses, it->use);
    return it->image;
}

void PageImageCache::insert(const PageImageKey& key, const QImage& image)
{
    // Takes a replaced picture's bytes off first, so that they are not counted twice.
    evict(key);
    const qint64 size = image.sizeInBytes();
    if (image.isNull() || size > m_boundBytes)
        return;
    while (m_bytes + size > m_boundBytes && !m_uses.empty()) {
        // Copied, because evict() erases the list node a reference would point into.
        const PageImageKey oldest = m_uses.back();
        evict(oldest);
    }
    m_uses.push_front(key);
    m_entries.insert(key, Entry{image, m_uses.begin()});
    m_bytes += size;
}

void PageImageCache::evict(const PageImageKey& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    m_bytes -= it->image.sizeInBytes();
    m_uses.erase(it->use);
    m_entries.erase(it);
}

void PageImageCache::clear()
{
    m_entries.clear();
    m_uses.clear();
    m_bytes = 0;
}

} // namespace colvane
