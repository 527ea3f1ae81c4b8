// SPDX-License-Identifier: MIT
#pragma once
// The line structure of a profile file, kept as byte offsets into the file's bytes so that a
// write can change one line or insert one and leave every other byte as it was. Names and
// values are decoded from the bytes when asked for; each section and key line keeps the hash
// of its case-folded name, so that a lookup decodes only the lines that may match. Decoding
// is decided once for the whole file: UTF-8 when the bytes are valid UTF-8 (a leading UTF-8
// BOM is skipped), Windows-1252 otherwise. Private to platform/profile*.cpp and their tests.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace colvane::profile::detail {

enum class LineKind : quint8 { Other, Comment, Section, Key };

// Offsets are bytes into ProfileText::bytes (files above 4 GB are never parsed).
struct ProfileLine
{
    quint32 start = 0;      // first byte of the line
    quint32 contentEnd = 0; // first byte of the line end (or the file's end)
    quint32 end = 0;        // first byte after the line end
    quint32 nameHash = 0;   // section and key lines: nameHash() of the name
    LineKind kind = LineKind::Other;
};

struct ProfileText
{
    QByteArray bytes;
    bool hasBom = false;
    bool utf8 = true;          // false: the bytes are read as Windows-1252
    QByteArray lineEnd = "\n"; // the style of the file's first line end (LF for none)
    QList<ProfileLine> lines;
    QList<quint32> sections; // indices into lines of the section lines, in order
};

QString trimBlanks(QStringView text); // blanks and tabs at both ends
QString trimTrailingBlanks(QStringView text);
QString cutCharacters(const QString& text, int capacity); // never splits a character
QString unquote(const QString& value);                    // one pair of matching outer quotes

bool isValidUtf8(QByteArrayView bytes); // without decoding the whole text at once
QString decodeWindows1252(QByteArrayView bytes);
// Encodes `text` in Windows-1252; false when a character has no code there.
bool encodeWindows1252(const QString& text, QByteArray* out);

// The hash by which names are matched regardless of letter case.
quint32 nameHash(QStringView name);

// Splits and classifies the lines of a whole file.
ProfileText parseProfile(const QByteArray& bytes);

// The decoded text of line `index` without its line end, trimmed.
QString lineContent(const ProfileText& text, qsizetype index);
// The name of a section or key line; the value of a key line (trimmed, unquoted).
QString lineName(const ProfileText& text, qsizetype index);
QString lineValue(const ProfileText& text, qsizetype index);

// Index into text.lines of the first section line named `section` (case-insensitive), or -1.
qsizetype findSection(const ProfileText& text, const QString& section);
// Index of the first key line named `key` after section line `sectionIndex` and before the
// next section line, or -1.
qsizetype findKey(const ProfileText& text, qsizetype sectionIndex, const QString& key);
// Index of the last key line of the section (the section line itself when it has none).
qsizetype lastEntry(const ProfileText& text, qsizetype sectionIndex);

// Why `section`, `key` and `value` (names already trimmed) cannot be written; empty when
// they can: empty names, and texts that would break the line structure.
QString writeRefusal(const QString& section, const QString& key, const QString& value);

// The bytes of a file after writing `key`=`value` into `section` (names already trimmed and
// checked): the key's line replaced in place, or a new line after the section's last entry,
// or a new section at the end. Inserted lines take the file's line-end style. A Windows-1252
// file stays Windows-1252: when the result would otherwise read as UTF-8 and mean something
// else, a comment line that keeps it Windows-1252 (LegacyMarker) is appended. Only a text
// that Windows-1252 cannot hold turns the whole file into UTF-8, every value kept.
QByteArray applyWrite(const QByteArray& oldBytes, const QString& section, const QString& key,
                      const QString& value);

// The comment line (without line end) that keeps a Windows-1252 file from reading as UTF-8:
// "; «Windows-1252»" in Windows-1252.
extern const char LegacyMarker[];

// How many files and texts parseProfile has split since the program started.
quint64 parseCount();

} // namespace colvane::profile::detail
