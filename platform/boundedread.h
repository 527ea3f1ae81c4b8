// SPDX-License-Identifier: MIT
#pragma once
// Reads of files named from outside the program (profile files, the logo picture): only
// regular files are read, opening never blocks (a FIFO or a device is refused, not waited
// on), and never more than a stated number of bytes is taken into memory.
#include <QByteArray>
#include <QString>
#include <optional>

namespace colvane {

// What identifies one version of a file: a change of content changes one of these.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // modification time, ns since the epoch
    qint64 changedNs = 0;  // status change time, ns since the epoch
    bool operator==(const FileStamp&) const = default;
};

// One regular file open for reading; closed when the object goes.
class RegularFile
{
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `path` (links followed) when it is a regular file of at most `maxBytes` bytes.
    // False otherwise, with reason() set ("it is not a regular file", "it is larger than
    // 16 MB", or the system's reason) and missing() telling that nothing is at the path.
    bool open(const QString& path, qint64 maxBytes);
    // The whole content, at most the bound given to open(); nothing when reading fails or the
    // file has grown beyond the bound meanwhile (reason() says which).
    std::optional<QByteArray> readAll();

    bool missing() const { return m_missing; }
    const QString& reason() const { return m_reason; }
    const FileStamp& stamp() const { return m_stamp; }
    int handle() const { return m_fd; }
    // Gives up ownership of the descriptor.
    int release();

private:
    int m_fd = -1;
    qint64 m_maxBytes = 0;
    bool m_missing = false;
    QString m_reason;
    FileStamp m_stamp;
};

// "16 MB" for a bound of whole mebibytes, else "<n> bytes".
QString byteCountText(qint64 bytes);
// The system's text for an errno value ("No space left on device").
QString systemReason(int code);

} // namespace colvane
