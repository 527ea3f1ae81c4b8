// SPDX-License-Identifier: MIT
#pragma once
// Profile (INI) files read and written with the rules of the classic profile functions:
// case-insensitive sections and keys, trimmed names and values, one pair of matching outer
// quotes removed, ';' comment lines, CR/LF/CRLF line ends, the first match wins. Writes keep
// every unrelated byte, are atomic (temporary file + rename) and locked against other
// processes. File names are Windows-style: ".\Kovo.Ini" is Kovo.Ini in the current folder; a
// bare name and the default profile (empty name, "win.ini") live in $XDG_CONFIG_HOME/colvane.
// Only regular files of at most MaxFileBytes are read; anything else reads as no values (the
// reason logged) and is not written. An unchanged file is parsed once for many reads.
// Files are UTF-8 (a leading BOM is skipped and kept); a file that is not valid UTF-8 is read
// and written as Windows-1252, and stays so (when a write would leave it valid UTF-8, a
// comment line "; «Windows-1252»" is added); it becomes UTF-8 only when a write brings a
// character that Windows-1252 lacks. New files use LF; inserted lines take the line end of
// the file.
#include "platform/status.h"

#include <QList>
#include <QString>

namespace colvane::profile {

// Limits of one read, in characters.
constexpr int SectionCapacity = 63;
constexpr int KeyCapacity = 63;
constexpr int ValueCapacity = 1023;
constexpr int FileNameCapacity = 143;

// The largest profile file that is read (16 MB); no real profile file comes near it.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

// One key of a multi-key write.
struct ProfileEntry
{
    QString section;
    QString key;
    QString value;
};

// Maps a Windows-style profile name to a path on this machine ("" = the default profile).
QString resolvePath(const QString& fileName);
// The folder of the default profile and of bare names ($XDG_CONFIG_HOME/colvane).
QString configFolder();

// GetPrivateProfileString: the value of `key` in `section` of `fileName` ("" = the default
// profile), cut to `capacity` characters; `defaultValue` when the file, section or key is
// missing. Section, key and file name are cut to their capacities and trailing blanks removed.
QString readString(const QString& section, const QString& key, const QString& defaultValue,
                   const QString& fileName, int capacity = ValueCapacity);

// WritePrivateProfileString for one key. Creates the file when needed. False (and the old
// file unchanged) when the file system refuses, or when a name is empty or the text would
// break the line structure (a line break anywhere, ']' in the section, '=' in the key);
// `error` receives the reason when given. The value is written as given, without quotes.
// A symbolic link is followed only to an existing file and only when every link lies in a
// folder of the user's that others cannot write; the lock and temporary file live beside the
// file actually written.
bool writeString(const QString& section, const QString& key, const QString& value,
                 const QString& fileName, QString* error = nullptr);

// Writes `entries` in one atomic replacement of the file: the same bytes, in the same order,
// as writeString for each entry in turn, but all of them or none. Refused as a whole when any
// entry is refused (`error` names the first).
bool writeStrings(const QList<ProfileEntry>& entries, const QString& fileName,
                  QString* error = nullptr);

} // namespace colvane::profile
