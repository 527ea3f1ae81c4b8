// SPDX-License-Identifier: MIT
#pragma once
// A small file system for one test: a tmpfs of a few kilobytes mounted on a fresh folder
// (mode 0700), so that writes meet a real full device ("No space left on device").
// Mounting needs root; without it isMounted() is false and reason() says why, for QSKIP.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

namespace colvane::test {

class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!m_dir.isValid()) {
            m_reason = QStringLiteral("no folder to mount on: ") + m_dir.errorString();
            return;
        }
        if (::geteuid() != 0) {
            m_reason = QStringLiteral("mounting a small tmpfs needs root; run the suite as root "
                                      "(as CI does) for the full-disk tests");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_reason = QStringLiteral("mount -t tmpfs failed: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace colvane::test
