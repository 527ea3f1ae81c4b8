#pragma once
// The line structure of a profile file, kept as byte offsets into the file's bytes so that a
// write can change one line or insert one and leave every other byte as it was. Decoding:
// UTF-8 when the bytes are valid UTF-8 (a leading UTF-8 BOM is skipped), Windows-1252
// otherwise. Private to platform/profile.cpp and its tests.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace colvane::profile::detail {

enum class LineKind { Other, Comment, Section, Key };

struct ProfileLine
{
    qsizetype start = 0;      // first byte of the line
    qsizetype contentEnd = 0; // first byte of the line end (or the file's end)
    qsizetype end = 0;        // first byte after the line end
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed and unquoted
};

struct ProfileText
{
    bool hasBom = false;
    bool utf8 = true;          // false: the bytes are read as Windows-1252
    QByteArray lineEnd = "\n"; // the style of the file's first line end (LF for none)
    QList<ProfileLine> lines;
};

QString trimBlanks(QStringView text); // blanks and tabs at both ends
QString trimTrailingBlanks(QStringView text);
QString cutCharacters(const QString& text, int capacity); // never splits a character
QString unquote(const QString& value);                    // one pair of matching outer quotes

bool isValidUtf8(const QByteArray& bytes);
QString decodeWindows1252(QByteArrayView bytes);
// Encodes `text` in Windows-1252; false when a character has no code there.
bool encodeWindows1252(const QString& text, QByteArray* out);

// Splits and classifies the lines of a whole file.
ProfileText parseProfile(const QByteArray& bytes);

// Index into text.lines of the first section line named `section` (case-insensitive), or -1.
qsizetype findSection(const ProfileText& text, const QString& section);
// Index of the first key line named `key` after section line `sectionIndex` and before the
// next section line, or -1.
qsizetype findKey(const ProfileText& text, qsizetype sectionIndex, const QString& key);
// Index of the last key line of the section (the section line itself when it has none).
qsizetype lastEntry(const ProfileText& text, qsizetype sectionIndex);

// The bytes of a file after writing `key`=`value` into `section` (names already trimmed and
// checked): the key's line replaced in place, or a new line after the section's last entry,
// or a new section at the end. Inserted lines take the file's line-end style.
QByteArray applyWrite(const QByteArray& oldBytes, const QString& section, const QString& key,
                      const QString& value);

} // namespace colvane::profile::detail
