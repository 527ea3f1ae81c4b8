#pragma once
// Profile (INI) files read and written with the rules of the classic profile functions:
// case-insensitive sections and keys, trimmed names and values, one pair of matching outer
// quotes removed, ';' comment lines, CR/LF/CRLF line ends, the first match wins. Writes keep
// every unrelated byte, are atomic (temporary file + rename) and locked against other
// processes. File names are Windows-style: ".\Kovo.Ini" is Kovo.Ini in the current folder; a
// bare name and the default profile (empty name, "win.ini") live in $XDG_CONFIG_HOME/colvane.
// Files are UTF-8 (a leading BOM is skipped and kept); a file that is not valid UTF-8 is read
// and written as Windows-1252 (and becomes UTF-8 when a write brings a character that
// Windows-1252 lacks). New files use LF; inserted lines take the line end of the file.
#include "platform/status.h"

#include <QString>

namespace colvane::profile {

// Limits of one read, in characters.
constexpr int SectionCapacity = 63;
constexpr int KeyCapacity = 63;
constexpr int ValueCapacity = 1023;
constexpr int FileNameCapacity = 143;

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
bool writeString(const QString& section, const QString& key, const QString& value,
                 const QString& fileName, QString* error = nullptr);

} // namespace colvane::profile
