// SPDX-License-Identifier: MIT
#include "platform/profilecache.h"

#include "platform/boundedread.h"
#include "platform/profile.h"

#include <QDebug>
#include <QList>
#include <QMutex>
#include <time.h>

namespace colvane::profile::detail {

namespace {

// Files kept at once; each at most MaxFileBytes and a parse of a few times its size.
constexpr qsizetype CacheEntries = 8;
// A file whose times are this close to the moment it was read may change again without its
// times showing it (time stamps are taken from a coarse clock); it is compared instead.
constexpr qint64 RacyWindowNs = 2'000'000'000;

struct Entry
{
    FileStamp stamp;
    qint64 readAtNs = 0; // wall clock when the bytes were read
    std::shared_ptr<const ProfileText> text;
};

QMutex g_mutex;
QList<Entry> g_entries; // most recently used first

qint64 nowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool racy(const Entry& entry)
{
    return std::max(entry.stamp.modifiedNs, entry.stamp.changedNs) + RacyWindowNs >= entry.readAtNs;
}

} // namespace

std::shared_ptr<const ProfileText> profileForReading(const QString& path)
{
    RegularFile file;
    if (!file.open(path, MaxFileBytes)) {
        if (!file.missing())
            qWarning().noquote() << QStringLiteral("Profile file \"%1\" read as empty: %2.")
                                        .arg(path, file.reason());
        return {};
    }
    const qint64 readAt = nowNs();
    const QMutexLocker locker(&g_mutex);
    qsizetype found = -1;
    for (qsizetype i = 0; i < g_entries.size(); ++i)
        if (g_entries[i].stamp.device == file.stamp().device &&
            g_entries[i].stamp.inode == file.stamp().inode)
            found = i;
    if (found >= 0 && g_entries[found].stamp == file.stamp() && !racy(g_entries[found])) {
        g_entries.move(found, 0);
        return g_entries.front().text;
    }
    const std::optional<QByteArray> bytes = file.readAll();
    if (!bytes) {
        qWarning().noquote()
            << QStringLiteral("Profile file \"%1\" read as empty: %2.").arg(path, file.reason());
        return {};
    }
    Entry entry;
    entry.stamp = file.stamp();
    entry.readAtNs = readAt;
    if (found >= 0 && g_entries[found].text->bytes == *bytes)
        entry.text = g_entries[found].text; // touched, not changed: no new parse
    else
        entry.text = std::make_shared<const ProfileText>(parseProfile(*bytes));
    if (found >= 0)
        g_entries.removeAt(found);
    g_entries.prepend(entry);
    if (g_entries.size() > CacheEntries)
        g_entries.removeLast();
    return entry.text;
}

void clearProfileCache()
{
    const QMutexLocker locker(&g_mutex);
    g_entries.clear();
}

} // namespace colvane::profile::detail
