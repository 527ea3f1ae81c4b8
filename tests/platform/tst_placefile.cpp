// SPDX-License-Identifier: MIT
// A finished file placed at its name in one step, with or without replacing: what is left at the
// name, beside it and behind a symbolic link, for named and unnamed temporary files.
#include "platform/placefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace colvane;

namespace {

// Places a finished temporary file at a target name and checks the errno-style result and
// everything left on disk. The main table crosses named and unnamed temporary files with both ways
// of placing and with what already stands at the name. A run prepares the folder, calls
// placeFinishedFile or placeUnnamedFile, then looks at the target, at the file a link points to
// and at the folder's full listing. A second test aims at a folder that does not exist.
enum class Before { Nothing, File, Link, DanglingLink, Folder };
enum class Source { Named, Unnamed };

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QTest columns and QFETCH carry their values in a QVariant, which needs these types declared.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Placing)

class TstPlaceFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void place_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<Placing>("how");
        QTest::addColumn<Before>("before");
        QTest::addColumn<int>("error");
        for (const Source source : {Source::Named, Source::Unnamed}) {
            const char* s = source == Source::Named ? "named" : "unnamed";
            const auto row = [&](const char* name, Placing how, Before before, int error) {
                QTest::addRow("%s, %s", s, name) << source << how << before << error;
            };
            row("replace, free name", Placing::Replace, Before::Nothing, 0);
            row("replace, over a file", Placing::Replace, Before::File, 0);
            row("replace, over a link (the link, not its file)", Placing::Replace, Before::Link, 0);
            // Replacing does not extend to folders: the call fails with EISDIR and the folder
            // stays.
            row("replace, over a folder", Placing::Replace, Before::Folder, EISDIR);
            row("keep, free name", Placing::KeepExisting, Before::Nothing, 0);
            row("keep, a file there", Placing::KeepExisting, Before::File, EEXIST);
            row("keep, a link there", Placing::KeepExisting, Before::Link, EEXIST);
            // A name taken by a link counts as taken even when the link leads nowhere, so a check
            // that follows links would miss this case.
            row("keep, a dangling link there", Placing::KeepExisting, Before::DanglingLink, EEXIST);
        }
    }

    void place()
    {
        QFETCH(Source, source);
        QFETCH(Placing, how);
        QFETCH(Before, before);
        QFETCH(int, error);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The target gets a folder of its own, so the listing at the end shows just the target and
        // the temporary file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        const QString folder = dir.filePath(QStringLiteral("folder"));
        const QString target = folder + QStringLiteral("/report.pdf");
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.pdf"));
        QVERIFY(writeFile(elsewhere, "someone else's"));
        switch (before) {
        case Before::Nothing:
            break;
        case Before::File:
            QVERIFY(writeFile(target, "old"));
            break;
        case Before::Link:
            QVERIFY(QFile::link(elsewhere, target));
            break;
        case Before::DanglingLink:
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.pdf")), target));
            break;
        case Before::Folder:
            // The subfolder makes report.pdf a folder that is not empty.
            QVERIFY(QDir(folder).mkpath(QStringLiteral("report.pdf/inside")));
            break;
        }

        const QByteArray fresh = "complete";
        const QString temporary = folder + QStringLiteral("/.report.part");
        int fd = -1;
        if (source == Source::Named) {
            QVERIFY(writeFile(temporary, fresh));
        } else {
            // O_TMPFILE takes a folder and makes a file without a name on that folder's file
            // system; a link to it can be made only within the same file system, so it is opened
            // in the target's folder.
            fd =
                ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
            if (fd < 0)
                QSKIP("This file system makes no unnamed files (O_TMPFILE).");
            QCOMPARE(::write(fd, fresh.constData(), size_t(fresh.size())), ssize_t(fresh.size()));
        }

        // Both calls return 0 or an errno value, so one column serves for both.
        const int got = source == Source::Named ? placeFinishedFile(temporary, target, how)
                                                : placeUnnamedFile(fd, target, how);
        // The descriptor is closed before the checks because a failing check returns at once. An
        // unnamed file that was not placed vanishes with its last descriptor.
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(got, error);

        const QFileInfo at(target);
        if (error == 0) {
            // After a replace the name must hold the new file itself, not the old link with new
            // contents behind it.
            QVERIFY(!at.isSymLink());
            QCOMPARE(contents(target), fresh);
        } else if (before == Before::File) {
            QCOMPARE(contents(target), QByteArray("old"));
        } else if (before == Before::Link || before == Before::DanglingLink) {
            QVERIFY(at.isSymLink());
        } else if (before == Before::Folder) {
            QVERIFY(at.isDir());
        }
        // Nothing is written through a link, and no file appears where a dangling one points.
        QCOMPARE(contents(elsewhere), QByteArray("someone else's"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone.pdf"))));

        // A named temporary stays for its caller after a failure and is gone after success;
        // nothing else is left beside the target.
        QStringList expected{QStringLiteral("report.pdf")};
        if (source == Source::Named && error != 0)
            expected << QStringLiteral(".report.part");
        // Both lists are sorted the same way, since entryList may order names by other rules than
        // QStringList::sort.
        expected.sort();
        QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                  QDir::NoDotAndDotDot);
        left.sort();
        if (before == Before::Nothing && error != 0)
            expected.removeAll(QStringLiteral("report.pdf"));
        QCOMPARE(left, expected);
    }

    void missingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString temporary = dir.filePath(QStringLiteral(".report.part"));
        QVERIFY(writeFile(temporary, "complete"));
        const QString target = dir.filePath(QStringLiteral("gone/report.pdf"));
        // Both ways of placing report the missing folder and leave the temporary file whole, so a
        // caller can still use it elsewhere.
        QCOMPARE(placeFinishedFile(temporary, target, Placing::Replace), ENOENT);
        QCOMPARE(placeFinishedFile(temporary, target, Placing::KeepExisting), ENOENT);
        QCOMPARE(contents(temporary), QByteArray("complete"));
    }
};

QTEST_GUILESS_MAIN(TstPlaceFile)
#include "tst_placefile.moc"
