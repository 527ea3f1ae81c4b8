// Profile files: the read rules, the exact bytes of writes, refused writes that leave the old
// file intact, long values, two processes writing one file, and the mapping of names.
#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace colvane;

namespace {

const char* const WriterArgument = "--write-keys";
constexpr int KeysPerWriter = 40;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Child process: writes KeysPerWriter keys "<prefix><i>" into section "Shared" of `path`.
int writeKeys(const QString& path, const QString& prefix)
{
    for (int i = 0; i < KeysPerWriter; ++i) {
        QString error;
        if (!profile::writeString(QStringLiteral("Shared"), prefix + QString::number(i),
                                  QStringLiteral("value %1").arg(i), path, &error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

} // namespace

class TstProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("expected");
        const int cap = profile::ValueCapacity;
        const QString a63(63, QLatin1Char('A'));

        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S"
                               << "k" << cap << "v";
        QTest::newRow("names ignore case") << QByteArray("[Logo Info]\nXPos=5\n") << "LOGO INFO"
                                           << "xpos" << cap << "5";
        QTest::newRow("section with blanks")
            << QByteArray("[Browse the *** File]\nRep0=1\n") << "Browse the *** File"
            << "Rep0" << cap << "1";
        QTest::newRow("names and value trimmed")
            << QByteArray("  [ S ]  \n \t k \t=  v  w \t\n") << "S"
            << "k" << cap << "v  w";
        QTest::newRow("query names trimmed") << QByteArray("[S]\nk=v\n") << " S\t"
                                             << "k  " << cap << "v";
        QTest::newRow("double quotes") << QByteArray("[S]\nk= \"  q \" \n") << "S"
                                       << "k" << cap << "  q ";
        QTest::newRow("single quotes") << QByteArray("[S]\nk='x'\n") << "S"
                                       << "k" << cap << "x";
        QTest::newRow("one pair only") << QByteArray("[S]\nk=\"\"x\"\"\n") << "S"
                                       << "k" << cap << "\"x\"";
        QTest::newRow("unmatched quotes kept") << QByteArray("[S]\nk='x\"\n") << "S"
                                               << "k" << cap << "'x\"";
        QTest::newRow("lone quote kept") << QByteArray("[S]\nk=\"\n") << "S"
                                         << "k" << cap << "\"";
        QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S"
                                     << "k" << cap << "";
        QTest::newRow("first equals splits") << QByteArray("[S]\nk = = x\n") << "S"
                                             << "k" << cap << "= x";
        QTest::newRow("comment is no key") << QByteArray("[S]\n;k=c\nk=v\n") << "S"
                                           << "k" << cap << "v";
        QTest::newRow("indented comment") << QByteArray("[S]\n  ;k=c\n") << "S"
                                          << "k" << cap << "<default>";
        QTest::newRow("comment key name") << QByteArray("[S]\n;k=c\n") << "S"
                                          << ";k" << cap << "<default>";
        QTest::newRow("line without equals") << QByteArray("[S]\nk\nk=v\n") << "S"
                                             << "k" << cap << "v";
        QTest::newRow("text only") << QByteArray("[S]\njusttext\n") << "S"
                                   << "justtext" << cap << "<default>";
        QTest::newRow("comment after section") << QByteArray("[S] ; note\nk=v\n") << "S"
                                               << "k" << cap << "v";
        QTest::newRow("CR") << QByteArray("[T]\rk=t\r[S]\rk=v\rz=1") << "S"
                            << "k" << cap << "v";
        QTest::newRow("CRLF") << QByteArray("[T]\r\nk=t\r\n[S]\r\nk=v\r\n") << "S"
                              << "k" << cap << "v";
        QTest::newRow("mixed line ends") << QByteArray("[T]\nk=t\r[S]\r\nk=v\n") << "S"
                                         << "k" << cap << "v";
        QTest::newRow("no final line end") << QByteArray("[S]\nk=v") << "S"
                                           << "k" << cap << "v";
        QTest::newRow("first key wins") << QByteArray("[S]\nk=1\nK=2\n") << "S"
                                        << "k" << cap << "1";
        QTest::newRow("first section wins") << QByteArray("[S]\na=1\n[S]\nk=2\n") << "S"
                                            << "k" << cap << "<default>";
        QTest::newRow("key of another section") << QByteArray("[S]\na=1\n[T]\nk=2\n") << "S"
                                                << "k" << cap << "<default>";
        QTest::newRow("key before any section") << QByteArray("k=0\n[S]\na=1\n") << "S"
                                                << "k" << cap << "<default>";
        QTest::newRow("missing section") << QByteArray("[T]\nk=1\n") << "S"
                                         << "k" << cap << "<default>";
        QTest::newRow("missing key") << QByteArray("[S]\na=1\n") << "S"
                                     << "k" << cap << "<default>";
        QTest::newRow("empty key") << QByteArray("[S]\n=1\n") << "S"
                                   << "" << cap << "<default>";
        QTest::newRow("value cut") << QByteArray("[S]\nk=abcdef\n") << "S"
                                   << "k" << 3 << "abc";
        QTest::newRow("capacity 0") << QByteArray("[S]\nk=abcdef\n") << "S"
                                    << "k" << 0 << "";
        QTest::newRow("cut counts characters")
            << QByteArray("[S]\nk=\xc3\xa4\xc3\xb6\xc3\xbc\n") << "S"
            << "k" << 2 << QString::fromUtf8("\xc3\xa4\xc3\xb6");
        QTest::newRow("cut keeps a character whole")
            << QByteArray("[S]\nk=a\xf0\x9f\x98\x80\xf0\x9f\x98\x80\n") << "S"
            << "k" << 2 << QString::fromUtf8("a\xf0\x9f\x98\x80");
        QTest::newRow("default cut") << QByteArray("[S]\n") << "S"
                                     << "k" << 3 << "<de";
        QTest::newRow("long section cut to 63") << QByteArray("[" + a63.toLatin1() + "]\nk=v\n")
                                                << a63 + QStringLiteral("XYZ") << "k" << cap << "v";
        QTest::newRow("long key cut to 63") << QByteArray("[S]\n" + a63.toLatin1() + "=v\n") << "S"
                                            << a63 + QStringLiteral("XYZ") << cap << "v";
        QTest::newRow("cut then trailing blanks removed")
            << QByteArray("[" + QByteArray(60, 'A') + "]\nk=v\n")
            << QString(60, QLatin1Char('A')) + QStringLiteral("   BBB") << "k" << cap << "v";
        QTest::newRow("BOM skipped") << QByteArray("\xef\xbb\xbf[S]\nk=v\n") << "S"
                                     << "k" << cap << "v";
        QTest::newRow("UTF-8") << QByteArray("[S\xc3\xbc]\nk=Gr\xc3\xbc\xc3\x9f"
                                             "e\n")
                               << QString::fromUtf8("S\xc3\xbc") << "k" << cap
                               << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                    "e");
        QTest::newRow("Windows-1252") << QByteArray("[S]\nk=Gr\xfc\xdf"
                                                    "e \x80\x93\n")
                                      << "S"
                                      << "k" << cap
                                      << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                           "e \xe2\x82\xac\xe2\x80\x9c");
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "k" << cap << "<default>";
    }

    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, capacity);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(QStringLiteral("read.ini"));
        putFile(path, content);
        QCOMPARE(profile::readString(section, key, QStringLiteral("<default>"), path, capacity),
                 expected);
    }

    void missingFileReadsDefault()
    {
        const QString path = m_dir.filePath(QStringLiteral("none/missing.ini"));
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k"),
                                     QStringLiteral("dflt"), path),
                 QStringLiteral("dflt"));
        QVERIFY(!QFile::exists(path));
    }

    void writes_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("new file uses LF") << false << QByteArray() << "S"
                                          << "k"
                                          << "v" << QByteArray("[S]\nk=v\n");
        QTest::newRow("empty file") << true << QByteArray() << "S"
                                    << "k"
                                    << "v" << QByteArray("[S]\nk=v\n");
        QTest::newRow("replace in place")
            << true << QByteArray("; top\r\n[S]\r\na=1\r\n  k = old \r\nb=2\r\n") << "S"
            << "k"
            << "new" << QByteArray("; top\r\n[S]\r\na=1\r\nk=new\r\nb=2\r\n");
        QTest::newRow("replace ignores case") << true << QByteArray("[s]\nK=old\n") << "S"
                                              << "k"
                                              << "new" << QByteArray("[s]\nk=new\n");
        QTest::newRow("replace first of duplicates") << true << QByteArray("[S]\nk=1\nk=2\n") << "S"
                                                     << "k"
                                                     << "3" << QByteArray("[S]\nk=3\nk=2\n");
        QTest::newRow("replace last line without line end") << true << QByteArray("[S]\nk=1") << "S"
                                                            << "k"
                                                            << "2" << QByteArray("[S]\nk=2");
        QTest::newRow("unrelated bytes kept")
            << true << QByteArray("garbage  \n  [S]  ; c\n\tk\t=\t'1'\t\n\n;[x]\r\n[T]\nk=1\n")
            << "S"
            << "k"
            << "2" << QByteArray("garbage  \n  [S]  ; c\nk=2\n\n;[x]\r\n[T]\nk=1\n");
        QTest::newRow("new key after last entry")
            << true << QByteArray("[S]\na=1\n\n; note\ntext\n[T]\nx=1\n") << "S"
            << "b"
            << "2" << QByteArray("[S]\na=1\nb=2\n\n; note\ntext\n[T]\nx=1\n");
        QTest::newRow("new key in a section without entries")
            << true << QByteArray("[S]\n\n[T]\n") << "S"
            << "k"
            << "v" << QByteArray("[S]\nk=v\n\n[T]\n");
        QTest::newRow("new key after an entry without line end")
            << true << QByteArray("[S]\na=1") << "S"
            << "k"
            << "v" << QByteArray("[S]\na=1\nk=v\n");
        QTest::newRow("new key keeps CRLF") << true << QByteArray("[S]\r\na=1\r\n") << "S"
                                            << "k"
                                            << "v" << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        QTest::newRow("new section appended") << true << QByteArray("[S]\na=1\n") << "N"
                                              << "k"
                                              << "v" << QByteArray("[S]\na=1\n[N]\nk=v\n");
        QTest::newRow("new section adds the missing line end")
            << true << QByteArray("[S]\na=1") << "N"
            << "k"
            << "v" << QByteArray("[S]\na=1\n[N]\nk=v\n");
        QTest::newRow("new section keeps CRLF")
            << true << QByteArray("[S]\r\na=1") << "N"
            << "k"
            << "v" << QByteArray("[S]\r\na=1\r\n[N]\r\nk=v\r\n");
        QTest::newRow("new section keeps CR") << true << QByteArray("[S]\ra=1\r") << "N"
                                              << "k"
                                              << "v" << QByteArray("[S]\ra=1\r[N]\rk=v\r");
        QTest::newRow("section with blanks")
            << true << QByteArray("[Browse the *** File]\nRep0=1\n") << "Browse the *** File"
            << "Rep1"
            << "2" << QByteArray("[Browse the *** File]\nRep0=1\nRep1=2\n");
        QTest::newRow("empty value") << true << QByteArray("[S]\nk=1\n") << "S"
                                     << "k"
                                     << "" << QByteArray("[S]\nk=\n");
        QTest::newRow("names trimmed") << true << QByteArray("[S]\nk=1\n") << " S "
                                       << "\tk "
                                       << "2" << QByteArray("[S]\nk=2\n");
        QTest::newRow("BOM kept") << true << QByteArray("\xef\xbb\xbf[S]\na=1\n") << "S"
                                  << "b"
                                  << "2" << QByteArray("\xef\xbb\xbf[S]\na=1\nb=2\n");
        QTest::newRow("BOM only") << true << QByteArray("\xef\xbb\xbf") << "S"
                                  << "k"
                                  << "v" << QByteArray("\xef\xbb\xbf[S]\nk=v\n");
        QTest::newRow("UTF-8 value") << true << QByteArray("[S]\n") << "S"
                                     << "k" << QString::fromUtf8("\xc3\xa9\xe2\x82\xac")
                                     << QByteArray("[S]\nk=\xc3\xa9\xe2\x82\xac\n");
        QTest::newRow("Windows-1252 file stays Windows-1252")
            << true
            << QByteArray("[S]\nn=Gr\xfc\xdf"
                          "e\n")
            << "S"
            << "k" << QString::fromUtf8("\xc3\xa9\xe2\x82\xac")
            << QByteArray("[S]\nn=Gr\xfc\xdf"
                          "e\nk=\xe9\x80\n");
        QTest::newRow("Windows-1252 file becomes UTF-8 for other characters")
            << true << QByteArray("[S]\nn=\xfc\n") << "S"
            << "k" << QString::fromUtf8("\xce\xa9") << QByteArray("[S]\nn=\xc3\xbc\nk=\xce\xa9\n");
    }

    void writes()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("write.ini"));
        if (exists)
            putFile(path, before);
        QString error = QStringLiteral("untouched");
        QVERIFY(profile::writeString(section, key, value, path, &error));
        QCOMPARE(error, QString());
        QCOMPARE(fileBytes(path), after);
        QCOMPARE(profile::readString(section, key, QStringLiteral("<default>"), path), value);
        // Neither the lock file nor a temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("write.ini")});
    }

    void writeKeepsPermissions()
    {
        const QString path = m_dir.filePath(QStringLiteral("mode.ini"));
        putFile(path, "[S]\n");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                     path));
        QCOMPARE(QFile::permissions(path),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void refusedWrites_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty section") << " "
                                       << "k"
                                       << "v"
                                       << "The profile section name is empty.";
        QTest::newRow("empty key") << "S"
                                   << ""
                                   << "v"
                                   << "The profile key name is empty.";
        QTest::newRow("bracket in section")
            << "a]b"
            << "k"
            << "v"
            << "The profile section name \"a]b\" contains a line break or ']'.";
        QTest::newRow("line break in section")
            << "a\nb"
            << "k"
            << "v"
            << "The profile section name \"a\nb\" contains a line break or ']'.";
        QTest::newRow("equals in key") << "S"
                                       << "a=b"
                                       << "v"
                                       << "The profile key name \"a=b\" contains a line break or "
                                          "'=', or starts with ';' or '['.";
        QTest::newRow("comment key") << "S"
                                     << ";k"
                                     << "v"
                                     << "The profile key name \";k\" contains a line break or '=', "
                                        "or starts with ';' or '['.";
        QTest::newRow("line break in value")
            << "S"
            << "k"
            << "1\n[X]\r\nk=2"
            << "The value of the profile key \"k\" contains a line break.";
    }

    void refusedWrites()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const QString path = m_dir.filePath(QStringLiteral("refused.ini"));
        putFile(path, "[S]\nk=old\n");
        QString error;
        QVERIFY(!profile::writeString(section, key, value, path, &error));
        QCOMPARE(error, message);
        QCOMPARE(fileBytes(path), QByteArray("[S]\nk=old\n"));
    }

    void folderIsAPlainFile()
    {
        const QString plain = m_dir.filePath(QStringLiteral("plain"));
        putFile(plain, "not a folder\n");
        const QString path = plain + QStringLiteral("/x.ini");
        QString error;
        QVERIFY(!profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                      path, &error));
        QCOMPARE(error,
                 QStringLiteral("Cannot write the profile file \"%1\": \"%2\" is not a folder.")
                     .arg(path, plain));
        QCOMPARE(fileBytes(plain), QByteArray("not a folder\n"));
    }

    void missingFolder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("absent"));
        const QString path = folder + QStringLiteral("/x.ini");
        QString error;
        QVERIFY(!profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                      path, &error));
        QCOMPARE(error,
                 QStringLiteral(
                     "Cannot write the profile file \"%1\": the folder \"%2\" does not exist.")
                     .arg(path, folder));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void fullDiskKeepsOldFile()
    {
        // A file-size limit makes write() fail as on a full disk, whatever the user's rights.
        const QString path = m_dir.filePath(QStringLiteral("full.ini"));
        const QByteArray old("[S]\nk=old\n");
        putFile(path, old);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = profile::writeString(QStringLiteral("S"), QStringLiteral("k"),
                                                  QString(10000, QLatin1Char('x')), path, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QCOMPARE(error,
                 QStringLiteral("Cannot write the profile file \"%1\": File too large.").arg(path));
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral("*full.ini*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("full.ini")});
    }

    void longValueRoundTrip()
    {
        const QString path = m_dir.filePath(QStringLiteral("long.ini"));
        QString value;
        for (int i = 0; value.size() < 65000; ++i)
            value += QString::number(i % 10) + (i % 97 == 0 ? QStringLiteral("\xe4") : QString());
        value.truncate(65000);
        QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("long"), value, path));
        QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("after"),
                                     QStringLiteral("1"), path));
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("long"), QString(), path,
                                     65000),
                 value);
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("long"), QString(), path),
                 value.left(1023));
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("after"), QString(), path),
                 QStringLiteral("1"));
    }

    void twoProcessesKeepTheirKeys()
    {
        const QString path = m_dir.filePath(QStringLiteral("shared.ini"));
        QProcess first;
        QProcess second;
        const QString self = QCoreApplication::applicationFilePath();
        first.start(self, {QString::fromLatin1(WriterArgument), path, QStringLiteral("a")});
        second.start(self, {QString::fromLatin1(WriterArgument), path, QStringLiteral("b")});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        for (const QString& prefix : {QStringLiteral("a"), QStringLiteral("b")})
            for (int i = 0; i < KeysPerWriter; ++i)
                QCOMPARE(profile::readString(QStringLiteral("Shared"), prefix + QString::number(i),
                                             QStringLiteral("lost"), path),
                         QStringLiteral("value %1").arg(i));
    }

    void nameMapping_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected"); // CWD/ and CONFIG/ stand for the two folders
        QTest::newRow("dot backslash") << ".\\Kovo.Ini"
                                       << "CWD/Kovo.Ini";
        QTest::newRow("dot slash") << "./Kovo.Ini"
                                   << "CWD/Kovo.Ini";
        QTest::newRow("relative path") << ".\\sub\\a.ini"
                                       << "CWD/sub/a.ini";
        QTest::newRow("relative without dot") << "sub/a.ini"
                                              << "CWD/sub/a.ini";
        QTest::newRow("bare name") << "Kovo.Ini"
                                   << "CONFIG/Kovo.Ini";
        QTest::newRow("trailing blanks") << "Kovo.Ini  "
                                         << "CONFIG/Kovo.Ini";
        QTest::newRow("default profile") << ""
                                         << "CONFIG/win.ini";
        QTest::newRow("WIN.INI") << "WIN.INI"
                                 << "CONFIG/win.ini";
        QTest::newRow("cut to 143")
            << QString(150, QLatin1Char('k')) << "CONFIG/" + QString(143, QLatin1Char('k'));
    }

    void nameMapping()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir config;
        QTemporaryDir work;
        const QString saved = QDir::currentPath();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(QDir::setCurrent(work.path()));
        expected.replace(QStringLiteral("CWD/"), QDir::currentPath() + QLatin1Char('/'));
        expected.replace(QStringLiteral("CONFIG/"), config.path() + QStringLiteral("/colvane/"));
        const QString resolved = profile::resolvePath(name);
        QDir::setCurrent(saved);
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(resolved, expected);
    }

    void homeConfigWithoutXdg()
    {
        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME");
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        const QString folder = profile::configFolder();
        qputenv("HOME", savedHome);
        QCOMPARE(folder, home.path() + QStringLiteral("/.config/colvane"));
    }

    void writesCreateTheConfigFolderAndUseTheCurrentFolder()
    {
        QTemporaryDir config;
        QTemporaryDir work;
        const QString saved = QDir::currentPath();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(QDir::setCurrent(work.path()));
        const bool defaultWritten =
            profile::writeString(QStringLiteral("Logo Info"), QStringLiteral("Image"),
                                 QStringLiteral("logo.png"), QString());
        const bool bareWritten =
            profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("bare"),
                                 QStringLiteral("bare.ini"));
        const bool localWritten =
            profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("local"),
                                 QStringLiteral(".\\Kovo.Ini"));
        const QString local = profile::readString(QStringLiteral("S"), QStringLiteral("k"),
                                                  QString(), QStringLiteral("./Kovo.Ini"));
        const QString fromWinIni =
            profile::readString(QStringLiteral("logo info"), QStringLiteral("image"), QString(),
                                QStringLiteral("win.ini"));
        QDir::setCurrent(saved);
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(defaultWritten && bareWritten && localWritten);
        QCOMPARE(fileBytes(config.filePath(QStringLiteral("colvane/win.ini"))),
                 QByteArray("[Logo Info]\nImage=logo.png\n"));
        QCOMPARE(fileBytes(config.filePath(QStringLiteral("colvane/bare.ini"))),
                 QByteArray("[S]\nk=bare\n"));
        QCOMPARE(fileBytes(work.filePath(QStringLiteral("Kovo.Ini"))),
                 QByteArray("[S]\nk=local\n"));
        QCOMPARE(local, QStringLiteral("local"));
        QCOMPARE(fromWinIni, QStringLiteral("logo.png"));
    }

private:
    QTemporaryDir m_dir;
};

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], WriterArgument) == 0) {
        QCoreApplication app(argc, argv);
        return writeKeys(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TstProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profile.moc"
