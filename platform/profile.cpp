// SPDX-License-Identifier: MIT
#include "platform/profile.h"

#include "platform/profilecache.h"
#include "platform/profilelines.h"
#include "platform/profilestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace colvane::profile {

using namespace detail;

namespace {

// Reads values from profile files and writes them back, leaving the text rules to the line
// functions. A read resolves the path, takes the parsed text, finds the section and then the key
// within it, and gives the default when one of these steps finds nothing. A write checks its
// entries first, then locks, reads, edits the bytes in memory and replaces the file once. Names
// for reading are cut before they are trimmed, so leading blanks count towards the capacity.
QString cutName(const QString& name, int capacity)
{
    return trimBlanks(cutCharacters(name, capacity));
}

} // namespace

QString configFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset. The result is cleaned ("/x/" gives
    // "/x/colvane"), which matters to writeStrings(), as it compares this folder as plain text.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/colvane"));
}

QString resolvePath(const QString& fileName)
{
    QString name = cutName(fileName, FileNameCapacity);
    // Only the bare name means the default profile: ".\win.ini" is a file in the current folder.
    if (name.isEmpty() || name.compare(QLatin1String("win.ini"), Qt::CaseInsensitive) == 0)
        return configFolder() + QStringLiteral("/win.ini");
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!name.contains(QLatin1Char('/')))
        return configFolder() + QLatin1Char('/') + name;
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

QString readString(const QString& section, const QString& key, const QString& defaultValue,
                   const QString& fileName, int capacity)
{
    const QString sectionName = cutName(section, SectionCapacity);
    const QString keyName = cutName(key, KeyCapacity);
    if (sectionName.isEmpty() || keyName.isEmpty())
        return cutCharacters(defaultValue, capacity);
    const std::shared_ptr<const ProfileText> text = profileForReading(resolvePath(fileName));
    if (!text)
        return cutCharacters(defaultValue, capacity);
    const qsizetype sectionIndex = findSection(*text, sectionName);
    const qsizetype keyIndex = sectionIndex < 0 ? -1 : findKey(*text, sectionIndex, keyName);
    if (keyIndex < 0)
        return cutCharacters(defaultValue, capacity);
    return cutCharacters(lineValue(*text, keyIndex), capacity);
}

bool writeString(const QString& section, const QString& key, const QString& value,
                 const QString& fileName, QString* error)
{
    return writeStrings({ProfileEntry{section, key, value}}, fileName, error);
}

bool writeStrings(const QList<ProfileEntry>& entries, const QString& fileName, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QList<ProfileEntry> checked;
    checked.reserve(entries.size());
    // The whole list is checked before the disk is touched, so a refused entry leaves the file as
    // it was. Names are trimmed, values are not.
    for (const ProfileEntry& entry : entries) {
        ProfileEntry trimmed{trimBlanks(entry.section), trimBlanks(entry.key), entry.value};
        if (const QString why = writeRefusal(trimmed.section, trimmed.key, trimmed.value);
            !why.isEmpty())
            return fail(why);
        checked.append(std::move(trimmed));
    }
    if (error)
        error->clear();
    if (checked.isEmpty())
        return true;

    const Result<QString> target = writeTarget(resolvePath(fileName));
    if (!target)
        return fail(target.error());
    const QString& path = target.value();
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == configFolder() && !QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));

    // Locked before the old bytes are read: a change that another writer made between the read and
    // the replacement would be lost.
    ProfileLock lock(path);
    if (const Status locked = lock.acquire(); !locked)
        return fail(locked.message);
    sweepTemporaries(path);
    const Result<QByteArray> old = readForWrite(path);
    if (!old)
        return fail(old.error());
    QByteArray bytes = old.value();
    // Each entry edits the result of the one before. Two keys for a new section give one header,
    // because the second call finds the section that the first added.
    for (const ProfileEntry& entry : checked)
        bytes = applyWrite(bytes, entry.section, entry.key, entry.value);
    if (const Status written = replaceFile(path, bytes); !written)
        return fail(written.message);
    return true;
}

} // namespace colvane::profile
