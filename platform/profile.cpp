#include "platform/profile.h"

#include "platform/profilelines.h"
#include "platform/profilestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace colvane::profile {

using namespace detail;

namespace {

QString cutName(const QString& name, int capacity)
{
    return trimBlanks(cutCharacters(name, capacity));
}

QByteArray encodeFor(const ProfileText& text, const QString& line)
{
    if (text.utf8)
        return line.toUtf8();
    QByteArray bytes;
    encodeWindows1252(line, &bytes); // checked by the caller
    return bytes;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Checks the names and value of a write; an empty text when they can be written.
QString invalidWrite(const QString& section, const QString& key, const QString& value)
{
    if (section.isEmpty())
        return QStringLiteral("The profile section name is empty.");
    if (key.isEmpty())
        return QStringLiteral("The profile key name is empty.");
    if (hasLineBreak(section) || section.contains(QLatin1Char(']')))
        return QStringLiteral("The profile section name \"%1\" contains a line break or ']'.")
            .arg(section);
    if (hasLineBreak(key) || key.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';')) ||
        key.startsWith(QLatin1Char('[')))
        return QStringLiteral("The profile key name \"%1\" contains a line break or '=', or starts "
                              "with ';' or '['.")
            .arg(key);
    if (hasLineBreak(value))
        return QStringLiteral("The value of the profile key \"%1\" contains a line break.")
            .arg(key);
    return {};
}

} // namespace

QString configFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/colvane"));
}

QString resolvePath(const QString& fileName)
{
    QString name = cutName(fileName, FileNameCapacity);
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
    QFile file(resolvePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return cutCharacters(defaultValue, capacity);
    const ProfileText text = parseProfile(file.readAll());
    const qsizetype sectionIndex = findSection(text, sectionName);
    const qsizetype keyIndex = sectionIndex < 0 ? -1 : findKey(text, sectionIndex, keyName);
    if (keyIndex < 0)
        return cutCharacters(defaultValue, capacity);
    return cutCharacters(text.lines[keyIndex].value, capacity);
}

QByteArray detail::applyWrite(const QByteArray& oldBytes, const QString& section,
                              const QString& key, const QString& value)
{
    QByteArray bytes = oldBytes;
    ProfileText text = parseProfile(bytes);
    const QString keyLine = key + QLatin1Char('=') + value;
    const QString sectionLine = QLatin1Char('[') + section + QLatin1Char(']');
    QByteArray probe;
    if (!text.utf8 && !encodeWindows1252(sectionLine + keyLine, &probe)) {
        // The new text has characters that Windows-1252 lacks: the file becomes UTF-8.
        const qsizetype bom = text.hasBom ? 3 : 0;
        bytes =
            oldBytes.left(bom) + decodeWindows1252(QByteArrayView(oldBytes).sliced(bom)).toUtf8();
        text = parseProfile(bytes);
    }
    const QByteArray& eol = text.lineEnd;

    const qsizetype sectionIndex = findSection(text, section);
    if (sectionIndex < 0) {
        if (!bytes.isEmpty() && bytes != "\xEF\xBB\xBF" && !bytes.endsWith('\n') &&
            !bytes.endsWith('\r'))
            bytes += eol;
        bytes += encodeFor(text, sectionLine) + eol + encodeFor(text, keyLine) + eol;
        return bytes;
    }
    const qsizetype keyIndex = findKey(text, sectionIndex, key);
    if (keyIndex >= 0) {
        const ProfileLine& line = text.lines[keyIndex];
        bytes.replace(line.start, line.contentEnd - line.start, encodeFor(text, keyLine));
        return bytes;
    }
    const ProfileLine& after = text.lines[lastEntry(text, sectionIndex)];
    QByteArray insert = encodeFor(text, keyLine) + eol;
    if (after.end == after.contentEnd)
        insert.prepend(eol); // the entry is the file's last line and has no line end
    bytes.insert(after.end, insert);
    return bytes;
}

bool writeString(const QString& section, const QString& key, const QString& value,
                 const QString& fileName, QString* error)
{
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    const QString why = invalidWrite(sectionName, keyName, value);
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!why.isEmpty())
        return fail(why);

    QString path = resolvePath(fileName);
    const QFileInfo info(path);
    if (info.isSymLink())
        path = info.symLinkTarget();
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == configFolder() && !QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));

    ProfileLock lock(path);
    if (const Status locked = lock.acquire(); !locked)
        return fail(locked.message);
    const Result<QByteArray> old = readWholeFile(path);
    if (!old)
        return fail(old.error());
    const Status written = replaceFile(path, applyWrite(old.value(), sectionName, keyName, value));
    if (!written)
        return fail(written.message);
    if (error)
        error->clear();
    return true;
}

} // namespace colvane::profile
