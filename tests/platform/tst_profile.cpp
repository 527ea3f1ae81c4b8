// SPDX-License-Identifier: MIT
// Profile files: the read rules, the exact bytes of writes, refused writes that leave the old
// file intact, long values, two processes writing one file, and the mapping of names.
#include "platform/profile.h"
#include "platform/profilecache.h"
#include "platform/profilelines.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace colvane;

namespace {

// Checks profile files from the outside: bytes go into a file, profile::readString or writeString
// runs, and the value, the exact bytes and the error text are compared. Some tests go below that
// and use the parser in profile::detail, either to list and read keys of bytes in memory or to
// count how often a file is parsed. The program also serves as its own child process: started with
// WriterArgument, it only writes keys, so that two processes can compete for one file. Tests that
// change the environment, the current folder or process limits put them back before they check
// results.
const char* const WriterArgument = "--write-keys";
// Two writers make 80 separate writes to the one file, which gives their read-and-write-back
// rounds many chances to overlap.
constexpr int KeysPerWriter = 40;

// A file that cannot be opened reads as <missing>, so a table can expect a missing file as plain
// bytes.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed check here returns from this helper only: the test counts as failed, but the calling
// function goes on.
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
        // Each key is a write of its own, so the file is read, changed and put back 40 times while
        // the other process does the same.
        if (!profile::writeString(QStringLiteral("Shared"), prefix + QString::number(i),
                                  QStringLiteral("value %1").arg(i), path, &error)) {
            // The parent sees the exit code; the text on stderr tells a person why the child gave
            // up.
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// Writes `head` and makes the file `size` bytes long without storing the rest.
void makeSparse(const QString& path, const QByteArray& head, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(head), head.size());
    QVERIFY(file.resize(size));
}

// Every (section, key) of a file's text that a read finds, in file order.
QList<std::pair<QString, QString>> keysOf(const QByteArray& content)
{
    const profile::detail::ProfileText text = profile::detail::parseProfile(content);
    QList<std::pair<QString, QString>> pairs;
    QString section;
    for (qsizetype i = 0; i < text.lines.size(); ++i) {
        const profile::detail::ProfileLine& line = text.lines[i];
        // A section line sets the name for the keys after it. Keys before the first section are
        // left out because the name is still empty. Repeated keys are listed again, although a
        // read returns the first.
        if (line.kind == profile::detail::LineKind::Section)
            section = profile::detail::lineName(text, i);
        else if (line.kind == profile::detail::LineKind::Key && !section.isEmpty())
            pairs.append({section, profile::detail::lineName(text, i)});
    }
    return pairs;
}

// Reads from bytes in memory with the parser's own functions, so the old content can still be
// asked after the file on disk has changed. A missing section or key gives an empty string.
QString readFrom(const QByteArray& content, const QString& section, const QString& key)
{
    const profile::detail::ProfileText text = profile::detail::parseProfile(content);
    const qsizetype s = profile::detail::findSection(text, section);
    const qsizetype k = s < 0 ? -1 : profile::detail::findKey(text, s, key);
    return k < 0 ? QString() : profile::detail::lineValue(text, k);
}

// Plain C strings let the table below be constexpr; the test converts them to QString.
struct SeedEntry
{
    const char* key;
    const char* value;
};
// The keys are not in alphabetical order at the end (V_L, V_R, V_H, V_F), so a write that sorted
// them would show in the compared bytes.
constexpr SeedEntry SeedEntries[] = {
    {"Rep0", "1   Invoice No"}, {"Rep1", "40  Recon Date"},
    {"Rep2", "80  Status"},     {"Rep3", "120 Amount Format:Decimal"},
    {"Rep4", "150 Hidden"},     {"V_L", "BotLeft"},
    {"V_R", "BotRight"},        {"V_H", "HEAD...."},
    {"V_F", "FOOT...."},
};

} // namespace

class TstProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init() before each test function and each row; a failure here skips the test
    // body.
    void init() { QVERIFY(m_dir.isValid()); }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QString>("expected");
        // Rows that are not about cutting ask for this capacity, far above the length of their
        // values.
        const int cap = profile::ValueCapacity;
        // Names are compared on their first 63 characters; this is the longest that passes whole.
        const QString a63(63, QLatin1Char('A'));

        QTest::newRow("plain") << QByteArray("[S]\nk=v\n") << "S"
                               << "k" << cap << "v";
        QTest::newRow("names ignore case") << QByteArray("[Logo Info]\nXPos=5\n") << "LOGO INFO"
                                           << "xpos" << cap << "5";
        QTest::newRow("section with blanks")
            << QByteArray("[Browse the *** File]\nRep0=1\n") << "Browse the *** File"
            << "Rep0" << cap << "1";
        // Blanks and tabs go from both ends of the section name, the key and the value, but the
        // two blanks inside the value stay.
        QTest::newRow("names and value trimmed")
            << QByteArray("  [ S ]  \n \t k \t=  v  w \t\n") << "S"
            << "k" << cap << "v  w";
        QTest::newRow("query names trimmed") << QByteArray("[S]\nk=v\n") << " S\t"
                                             << "k  " << cap << "v";
        // The blanks outside the quotes go first, then the quotes; the blanks inside them survive,
        // which is how a value can begin or end with one.
        QTest::newRow("double quotes") << QByteArray("[S]\nk= \"  q \" \n") << "S"
                                       << "k" << cap << "  q ";
        QTest::newRow("single quotes") << QByteArray("[S]\nk='x'\n") << "S"
                                       << "k" << cap << "x";
        // One pair is taken off, so the inner quotes remain part of the value.
        QTest::newRow("one pair only") << QByteArray("[S]\nk=\"\"x\"\"\n") << "S"
                                       << "k" << cap << "\"x\"";
        // Quotes are removed only when both ends have the same kind.
        QTest::newRow("unmatched quotes kept") << QByteArray("[S]\nk='x\"\n") << "S"
                                               << "k" << cap << "'x\"";
        // A single quote sign is both the first and the last character, so comparing the two ends
        // is not enough: the value must have at least two characters.
        QTest::newRow("lone quote kept") << QByteArray("[S]\nk=\"\n") << "S"
                                         << "k" << cap << "\"";
        QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "S"
                                     << "k" << cap << "";
        // Only the first = divides the line; the second belongs to the value.
        QTest::newRow("first equals splits") << QByteArray("[S]\nk = = x\n") << "S"
                                             << "k" << cap << "= x";
        QTest::newRow("comment is no key") << QByteArray("[S]\n;k=c\nk=v\n") << "S"
                                           << "k" << cap << "v";
        QTest::newRow("indented comment") << QByteArray("[S]\n  ;k=c\n") << "S"
                                          << "k" << cap << "<default>";
        // Asking for the name ;k must not find the comment line, even though it has the shape of a
        // key line.
        QTest::newRow("comment key name") << QByteArray("[S]\n;k=c\n") << "S"
                                          << ";k" << cap << "<default>";
        // A line without = does not count as an empty k; the search goes on to the next line.
        QTest::newRow("line without equals") << QByteArray("[S]\nk\nk=v\n") << "S"
                                             << "k" << cap << "v";
        QTest::newRow("text only") << QByteArray("[S]\njusttext\n") << "S"
                                   << "justtext" << cap << "<default>";
        QTest::newRow("comment after section") << QByteArray("[S] ; note\nk=v\n") << "S"
                                               << "k" << cap << "v";
        // A lone CR ends a line too. Without that the whole file would be a single line.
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
        // A second section of the same name is not searched, so its k stays unseen even though the
        // first section has none.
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
        // The line =1 has an empty name, yet an empty key finds nothing.
        QTest::newRow("empty key") << QByteArray("[S]\n=1\n") << "S"
                                   << "" << cap << "<default>";
        QTest::newRow("value cut") << QByteArray("[S]\nk=abcdef\n") << "S"
                                   << "k" << 3 << "abc";
        // A capacity of 0 gives an empty string, not the default, because the key was found.
        QTest::newRow("capacity 0") << QByteArray("[S]\nk=abcdef\n") << "S"
                                    << "k" << 0 << "";
        QTest::newRow("cut counts characters")
            << QByteArray("[S]\nk=\xc3\xa4\xc3\xb6\xc3\xbc\n") << "S"
            << "k" << 2 << QString::fromUtf8("\xc3\xa4\xc3\xb6");
        // The sign after the a takes two UTF-16 units but counts as one character. Capacity 2
        // therefore returns three QChars, and no half of a surrogate pair is left behind.
        QTest::newRow("cut keeps a character whole")
            << QByteArray("[S]\nk=a\xf0\x9f\x98\x80\xf0\x9f\x98\x80\n") << "S"
            << "k" << 2 << QString::fromUtf8("a\xf0\x9f\x98\x80");
        // The default is cut like a value read from the file.
        QTest::newRow("default cut") << QByteArray("[S]\n") << "S"
                                     << "k" << 3 << "<de";
        // The name asked for has 66 characters; cut to 63 it equals the name in the file.
        QTest::newRow("long section cut to 63") << QByteArray("[" + a63.toLatin1() + "]\nk=v\n")
                                                << a63 + QStringLiteral("XYZ") << "k" << cap << "v";
        QTest::newRow("long key cut to 63") << QByteArray("[S]\n" + a63.toLatin1() + "=v\n") << "S"
                                            << a63 + QStringLiteral("XYZ") << cap << "v";
        // Cutting comes before the last trim: 60 letters, 3 blanks and BBB are cut to 63
        // characters, which leaves blanks at the end, and removing them gives the 60 letters in
        // the file.
        QTest::newRow("cut then trailing blanks removed")
            << QByteArray("[" + QByteArray(60, 'A') + "]\nk=v\n")
            << QString(60, QLatin1Char('A')) + QStringLiteral("   BBB") << "k" << cap << "v";
        // Were the mark kept, the first line would not begin with a bracket and the section would
        // be lost.
        QTest::newRow("BOM skipped") << QByteArray("\xef\xbb\xbf[S]\nk=v\n") << "S"
                                     << "k" << cap << "v";
        // The literal is split before the e because a hex escape takes in every hex digit that
        // follows; \x9fe would be one escape.
        QTest::newRow("UTF-8") << QByteArray("[S\xc3\xbc]\nk=Gr\xc3\xbc\xc3\x9f"
                                             "e\n")
                               << QString::fromUtf8("S\xc3\xbc") << "k" << cap
                               << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                    "e");
        // The bytes fc and df do not form valid UTF-8, so the file is read as Windows-1252. There
        // 80 is the euro sign and 93 an opening quotation mark, while Latin-1 would give control
        // characters.
        QTest::newRow("Windows-1252") << QByteArray("[S]\nk=Gr\xfc\xdf"
                                                    "e \x80\x93\n")
                                      << "S"
                                      << "k" << cap
                                      << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                           "e \xe2\x82\xac\xe2\x80\x9c");
        QTest::newRow("empty file") << QByteArray() << "S"
                                    << "k" << cap << "<default>";
        // The byte c3 opens a two-byte sequence that the file never completes, so the text is not
        // UTF-8 and the byte reads as one Windows-1252 letter.
        QTest::newRow("incomplete UTF-8 at the end is Windows-1252")
            << QByteArray("[S]\nk=a\xc3") << "S"
            << "k" << cap << QString::fromUtf8("a\xc3\x83");
        // Only a mark at the very start of the file is skipped; here it is part of the key's name.
        QTest::newRow("U+FEFF inside the file belongs to the key")
            << QByteArray("[S]\n\xef\xbb\xbfk=v\n") << "S"
            << QString(QChar(0xFEFF)) + QStringLiteral("k") << cap << "v";
        // Ending at the first closing bracket would give the name "Sales [2026" and lose the
        // section.
        QTest::newRow("section name to the last bracket")
            << QByteArray("[Sales [2026]]\nk=v\n") << "Sales [2026]"
            << "k" << cap << "v";
        QTest::newRow("section name with inner brackets") << QByteArray("[a]b]\nk=v\n") << "a]b"
                                                          << "k" << cap << "v";
        // Without a closing bracket the rest of the line is the name.
        QTest::newRow("section name without closing bracket") << QByteArray("[S\nk=v\n") << "S"
                                                              << "k" << cap << "v";
    }

    void reads()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(int, capacity);
        QFETCH(QString, expected);
        // All rows rewrite this one file in quick succession, so a read that still held the
        // content of the row before would fail here.
        const QString path = m_dir.filePath(QStringLiteral("read.ini"));
        putFile(path, content);
        // The default is a text no row has as a value, which tells a key that is not found from
        // one that is empty.
        QCOMPARE(profile::readString(section, key, QStringLiteral("<default>"), path, capacity),
                 expected);
    }

    void missingFileReadsDefault()
    {
        const QString path = m_dir.filePath(QStringLiteral("none/missing.ini"));
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k"),
                                     QStringLiteral("dflt"), path),
                 QStringLiteral("dflt"));
        // Reading creates neither the file nor its folder.
        QVERIFY(!QFile::exists(path));
    }

    void writes_data()
    {
        // Tells a file that does not exist from one that is there but empty; both have no bytes
        // before.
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
        // The line is written anew as k=new, without the blanks it had around its parts, but with
        // its own CRLF.
        QTest::newRow("replace in place")
            << true << QByteArray("; top\r\n[S]\r\na=1\r\n  k = old \r\nb=2\r\n") << "S"
            << "k"
            << "new" << QByteArray("; top\r\n[S]\r\na=1\r\nk=new\r\nb=2\r\n");
        // The key takes the spelling of the caller, while the section line is not rewritten and
        // keeps its own.
        QTest::newRow("replace ignores case") << true << QByteArray("[s]\nK=old\n") << "S"
                                              << "k"
                                              << "new" << QByteArray("[s]\nk=new\n");
        // The first of the two is the one a read returns, so changing the second would have no
        // effect.
        QTest::newRow("replace first of duplicates") << true << QByteArray("[S]\nk=1\nk=2\n") << "S"
                                                     << "k"
                                                     << "3" << QByteArray("[S]\nk=3\nk=2\n");
        // A replaced last line stays without a line end; compare the row below that adds a key
        // after such a line.
        QTest::newRow("replace last line without line end") << true << QByteArray("[S]\nk=1") << "S"
                                                            << "k"
                                                            << "2" << QByteArray("[S]\nk=2");
        // Each line but k's own in [S] keeps its bytes, including trailing blanks and a lone CRLF
        // among LFs. The commented ;[x] opens no section, and the k of [T] is not touched.
        QTest::newRow("unrelated bytes kept")
            << true << QByteArray("garbage  \n  [S]  ; c\n\tk\t=\t'1'\t\n\n;[x]\r\n[T]\nk=1\n")
            << "S"
            << "k"
            << "2" << QByteArray("garbage  \n  [S]  ; c\nk=2\n\n;[x]\r\n[T]\nk=1\n");
        // The new key goes right after a=1, the section's last entry, and not after the blank line
        // and notes that come before [T].
        QTest::newRow("new key after last entry")
            << true << QByteArray("[S]\na=1\n\n; note\ntext\n[T]\nx=1\n") << "S"
            << "b"
            << "2" << QByteArray("[S]\na=1\nb=2\n\n; note\ntext\n[T]\nx=1\n");
        QTest::newRow("new key in a section without entries")
            << true << QByteArray("[S]\n\n[T]\n") << "S"
            << "k"
            << "v" << QByteArray("[S]\nk=v\n\n[T]\n");
        // The entry before has no line end, so one is added first; otherwise the file would read
        // a=1k=v.
        QTest::newRow("new key after an entry without line end")
            << true << QByteArray("[S]\na=1") << "S"
            << "k"
            << "v" << QByteArray("[S]\na=1\nk=v\n");
        QTest::newRow("new key keeps CRLF") << true << QByteArray("[S]\r\na=1\r\n") << "S"
                                            << "k"
                                            << "v" << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        // A new section goes to the end of the file and leaves the order of the others alone.
        QTest::newRow("new section appended") << true << QByteArray("[S]\na=1\n") << "N"
                                              << "k"
                                              << "v" << QByteArray("[S]\na=1\n[N]\nk=v\n");
        QTest::newRow("new section adds the missing line end")
            << true << QByteArray("[S]\na=1") << "N"
            << "k"
            << "v" << QByteArray("[S]\na=1\n[N]\nk=v\n");
        // The line end already used in the file serves for all added ones, including the one
        // missing after a=1.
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
        // An empty value leaves the key in the file, so a later read returns an empty string and
        // not the default.
        QTest::newRow("empty value") << true << QByteArray("[S]\nk=1\n") << "S"
                                     << "k"
                                     << "" << QByteArray("[S]\nk=\n");
        QTest::newRow("names trimmed") << true << QByteArray("[S]\nk=1\n") << " S "
                                       << "\tk "
                                       << "2" << QByteArray("[S]\nk=2\n");
        QTest::newRow("BOM kept") << true << QByteArray("\xef\xbb\xbf[S]\na=1\n") << "S"
                                  << "b"
                                  << "2" << QByteArray("\xef\xbb\xbf[S]\na=1\nb=2\n");
        // A file with only the mark counts as empty text, and the new section must follow the
        // mark.
        QTest::newRow("BOM only") << true << QByteArray("\xef\xbb\xbf") << "S"
                                  << "k"
                                  << "v" << QByteArray("\xef\xbb\xbf[S]\nk=v\n");
        QTest::newRow("UTF-8 value") << true << QByteArray("[S]\n") << "S"
                                     << "k" << QString::fromUtf8("\xc3\xa9\xe2\x82\xac")
                                     << QByteArray("[S]\nk=\xc3\xa9\xe2\x82\xac\n");
        // The bytes fc and df make this a Windows-1252 file, so the two new characters are stored
        // as the single bytes e9 and 80. Their UTF-8 bytes would be misread with the rest of the
        // file.
        QTest::newRow("Windows-1252 file stays Windows-1252")
            << true
            << QByteArray("[S]\nn=Gr\xfc\xdf"
                          "e\n")
            << "S"
            << "k" << QString::fromUtf8("\xc3\xa9\xe2\x82\xac")
            << QByteArray("[S]\nn=Gr\xfc\xdf"
                          "e\nk=\xe9\x80\n");
        // The Greek letter has no place in Windows-1252, so the whole file changes to UTF-8: fc on
        // the line above becomes c3 bc, or that value would no longer read the same.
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
        // Each row gets a new folder, so the listing at the end can name its one file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("write.ini"));
        if (exists)
            putFile(path, before);
        // The text set beforehand shows that a successful write clears the error.
        QString error = QStringLiteral("untouched");
        QVERIFY(profile::writeString(section, key, value, path, &error));
        QCOMPARE(error, QString());
        QCOMPARE(fileBytes(path), after);
        // The bytes and the read rules must agree: what was written has to come back through
        // readString as well.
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
        // QFile::permissions reports the rights of the current user next to those of the owner, so
        // mode 0600 shows as four flags.
        QCOMPARE(QFile::permissions(path),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    void refusedWrites_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // The name is judged after trimming, so a single blank counts as empty.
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
        // The line a=b=v would be read back as key a with the value b=v.
        QTest::newRow("equals in key") << "S"
                                       << "a=b"
                                       << "v"
                                       << "The profile key name \"a=b\" contains a line break or "
                                          "'=', or starts with ';' or '['.";
        // The line would turn into a comment, and no read could find it.
        QTest::newRow("comment key") << "S"
                                     << ";k"
                                     << "v"
                                     << "The profile key name \";k\" contains a line break or '=', "
                                        "or starts with ';' or '['.";
        // Written as it is, this value would add a section X with a key of its own to the file.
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

    // The parent of the path is a file. The message names both the profile and the part of the
    // path in the way, and that file keeps its bytes.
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

    // A folder given in the path must exist already; it is not created, unlike the configuration
    // folder used for bare names.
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
        // The value of 10000 characters cannot fit below 4096 bytes, so the write fails partway.
        small.rlim_cur = 4096;
        // Going over the limit raises SIGXFSZ, which ends the process by default. While it is
        // ignored, write() fails with EFBIG instead, the "File too large" in the message.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = profile::writeString(QStringLiteral("S"), QStringLiteral("k"),
                                                  QString(10000, QLatin1Char('x')), path, &error);
        // The limit holds for the whole process, so it is lifted before the checks: a failing
        // check would return with the limit still set, and the test's own output could run into
        // it.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!written);
        QCOMPARE(error,
                 QStringLiteral("Cannot write the profile file \"%1\": File too large.").arg(path));
        QCOMPARE(fileBytes(path), old);
        // The folder is shared by many tests, so the pattern picks out this file and whatever was
        // made beside it under its name.
        QCOMPARE(QDir(m_dir.path())
                     .entryList({QStringLiteral("*full.ini*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("full.ini")});
    }

    void longValueRoundTrip()
    {
        const QString path = m_dir.filePath(QStringLiteral("long.ini"));
        QString value;
        // A non-ASCII letter joins in at every 97th step, so character and byte positions drift
        // apart. A step can add two characters, and truncate() below makes the length exact.
        for (int i = 0; value.size() < 65000; ++i)
            value += QString::number(i % 10) + (i % 97 == 0 ? QStringLiteral("\xe4") : QString());
        value.truncate(65000);
        QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("long"), value, path));
        // This second write has to read the long line and carry it over whole.
        QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("after"),
                                     QStringLiteral("1"), path));
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("long"), QString(), path,
                                     65000),
                 value);
        // Without a capacity argument a read returns at most 1023 characters.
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
        // Starts this same program again; main() sees WriterArgument and writes keys instead of
        // running tests. Both children are started before either is waited for, so their writes
        // overlap.
        first.start(self, {QString::fromLatin1(WriterArgument), path, QStringLiteral("a")});
        second.start(self, {QString::fromLatin1(WriterArgument), path, QStringLiteral("b")});
        QVERIFY(first.waitForFinished(120000));
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        // The prefixes keep the two sets of keys apart, so a key that reads as "lost" was dropped
        // when one process wrote back a file it had read before the other's change.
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
        // A backslash counts as a folder separator, and a name with a folder part starts from the
        // current folder.
        QTest::newRow("dot backslash") << ".\\Kovo.Ini"
                                       << "CWD/Kovo.Ini";
        QTest::newRow("dot slash") << "./Kovo.Ini"
                                   << "CWD/Kovo.Ini";
        QTest::newRow("relative path") << ".\\sub\\a.ini"
                                       << "CWD/sub/a.ini";
        QTest::newRow("relative without dot") << "sub/a.ini"
                                              << "CWD/sub/a.ini";
        // A name with no folder part goes to the configuration folder, not to the current one.
        QTest::newRow("bare name") << "Kovo.Ini"
                                   << "CONFIG/Kovo.Ini";
        QTest::newRow("trailing blanks") << "Kovo.Ini  "
                                         << "CONFIG/Kovo.Ini";
        QTest::newRow("default profile") << ""
                                         << "CONFIG/win.ini";
        // This one name is matched without regard to case and becomes lower case; other names,
        // such as Kovo.Ini, keep their spelling.
        QTest::newRow("WIN.INI") << "WIN.INI"
                                 << "CONFIG/win.ini";
        // 150 characters are cut to 143, counted on the name alone without the folder.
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
        // currentPath() is asked again rather than using work.path(), because the system may
        // report the folder with its symbolic links resolved.
        expected.replace(QStringLiteral("CWD/"), QDir::currentPath() + QLatin1Char('/'));
        expected.replace(QStringLiteral("CONFIG/"), config.path() + QStringLiteral("/colvane/"));
        // The path is worked out while the changed environment and folder are in force, and
        // compared only after both are back, since a failing check returns at once.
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
        // HOME is put back before the check so that a failure does not leave later tests in a
        // temporary home.
        qputenv("HOME", savedHome);
        QCOMPARE(folder, home.path() + QStringLiteral("/.config/colvane"));
    }

    // Writes once with an empty path, once with a bare name and once with a name relative to the
    // current folder, then checks where the three files landed.
    void writesCreateTheConfigFolderAndUseTheCurrentFolder()
    {
        QTemporaryDir config;
        QTemporaryDir work;
        const QString saved = QDir::currentPath();
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QVERIFY(QDir::setCurrent(work.path()));
        // The temporary configuration folder starts out empty, so this first write also has to
        // create the colvane folder in it.
        const bool defaultWritten =
            profile::writeString(QStringLiteral("Logo Info"), QStringLiteral("Image"),
                                 QStringLiteral("logo.png"), QString());
        const bool bareWritten =
            profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("bare"),
                                 QStringLiteral("bare.ini"));
        const bool localWritten =
            profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("local"),
                                 QStringLiteral(".\\Kovo.Ini"));
        // The write used a backslash and the read a slash; both must lead to the same file.
        const QString local = profile::readString(QStringLiteral("S"), QStringLiteral("k"),
                                                  QString(), QStringLiteral("./Kovo.Ini"));
        // Reads by name what was written with an empty path, in a different case as well.
        const QString fromWinIni =
            profile::readString(QStringLiteral("logo info"), QStringLiteral("image"), QString(),
                                QStringLiteral("win.ini"));
        QDir::setCurrent(saved);
        qunsetenv("XDG_CONFIG_HOME");
        // The results were only collected until now, so that no failing check could skip the
        // restoring above.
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

    // Files that are not regular, or larger than the bound, read as no values with the reason
    // logged, and never block or allocate their size.
    void unusualFilesReadAsEmpty_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "it is not a regular file";
        QTest::newRow("/dev/zero") << "zero"
                                   << "it is not a regular file";
        QTest::newRow("link to /dev/zero") << "zero-link"
                                           << "it is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "it is not a regular file";
        QTest::newRow("one byte over the bound") << "huge"
                                                 << "it is larger than 16 MB";
    }

    void unusualFilesReadAsEmpty()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("odd.ini"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            path = QStringLiteral("/dev/zero");
        else if (kind == QLatin1String("zero-link"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else
            makeSparse(path, "[S]\nk=v\n", profile::MaxFileBytes + 1);
        // The message must be announced before the call that logs it. QTest also fails the test if
        // it never comes, so this line checks the wording of the reason too.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("Profile file \"%1\" read as empty: %2.").arg(path, reason)));
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k"),
                                     QStringLiteral("<default>"), path),
                 QStringLiteral("<default>"));
        // The row that names the device itself ends here, so no write is tried in /dev.
        if (kind == QLatin1String("zero"))
            return;
        QString error;
        QVERIFY(!profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                      path, &error));
        // A write follows the link first, so its message names the device, while the warning of
        // the read names the link.
        QCOMPARE(error,
                 QStringLiteral("Cannot write the profile file \"%1\": %2.")
                     .arg(kind == QLatin1String("zero-link") ? QStringLiteral("/dev/zero") : path,
                          reason));
        // The system flag is needed to list a FIFO. Nothing but the odd file itself may be left,
        // so the refused write took its helper files with it.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("odd.ini")});
    }

    // Together with the row one byte larger above, this pins the bound from both sides:
    // MaxFileBytes itself is still read.
    void fileOfExactlyTheBoundIsRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("bound.ini"));
        makeSparse(path, "[S]\nk=v\n", profile::MaxFileBytes);
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k"), QString(), path),
                 QStringLiteral("v"));
    }

    // Writes through symbolic links: followed to an existing file when every link sits in a
    // folder of the user's that others cannot write; refused otherwise, with nothing created.
    void symlinkWrites_data()
    {
        QTest::addColumn<QString>("linkFolderMode"); // "private", "world", "sticky", "foreign"
        QTest::addColumn<QString>("target");         // relative to the link's folder
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<QString>("message"); // empty: written; %1 link, %2 folder, %3 target
        QTest::newRow("to a file") << "private"
                                   << "../real/x.ini" << true << "";
        // x.ini leads to second.ini and that to the real file, so more than one link has to be
        // followed.
        QTest::newRow("to a link to a file") << "private"
                                             << "second.ini" << true << "";
        // The message shows the full path of the missing target, not the relative text stored in
        // the link.
        QTest::newRow("dangling")
            << "private"
            << "../real/x.ini" << false
            << "Cannot write the profile file \"%1\": it is a symbolic link to "
               "\"%3\", which does not exist.";
        QTest::newRow("in a world-writable folder")
            << "world"
            << "../real/x.ini" << true
            << "Cannot write the profile file \"%1\": it is a symbolic link in the folder \"%2\", "
               "which other users can write or own.";
        // Mode 01755 gives other users no right to write, so the sticky bit alone is enough for
        // the refusal.
        QTest::newRow("in a sticky folder")
            << "sticky"
            << "../real/x.ini" << true
            << "Cannot write the profile file \"%1\": it is a symbolic link in the folder \"%2\", "
               "which other users can write or own.";
        QTest::newRow("in a folder of another user")
            << "foreign"
            << "../real/x.ini" << true
            << "Cannot write the profile file \"%1\": it is a symbolic link in the folder \"%2\", "
               "which other users can write or own.";
    }

    void symlinkWrites()
    {
        QFETCH(QString, linkFolderMode);
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        QFETCH(QString, message);
        // Only root can give a folder away, so for other users this row is skipped rather than
        // failed.
        if (linkFolderMode == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("Giving a folder to another user needs root.");
        QTemporaryDir dir;
        const QString links = dir.filePath(QStringLiteral("links"));
        const QString real = dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkpath(links) && QDir().mkpath(real));
        const QString file = real + QStringLiteral("/x.ini");
        if (targetExists)
            putFile(file, "[S]\na=1\n");
        // The second link must stand before the chain is used; its relative target is read from
        // the folder it lies in.
        if (target == QLatin1String("second.ini"))
            QVERIFY(QFile::link(QStringLiteral("../real/x.ini"),
                                links + QStringLiteral("/second.ini")));
        const QString link = links + QStringLiteral("/x.ini");
        QVERIFY(QFile::link(target, link));
        const QByteArray folder = QFile::encodeName(links);
        if (linkFolderMode == QLatin1String("world"))
            QCOMPARE(::chmod(folder.constData(), 0777), 0);
        else if (linkFolderMode == QLatin1String("sticky"))
            QCOMPARE(::chmod(folder.constData(), 01755), 0);
        else if (linkFolderMode == QLatin1String("foreign"))
            QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);

        QString error;
        const bool written = profile::writeString(QStringLiteral("S"), QStringLiteral("k"),
                                                  QStringLiteral("v"), link, &error);
        ::chmod(folder.constData(), 0700);
        // Mode and owner are put back before any check, so that the listings and the removal of
        // the temporary folder work even after a failure.
        const int given = ::chown(folder.constData(), ::geteuid(), ::getegid());
        QCOMPARE(given, 0); // the folder is the test's own again
        // An empty message in the table stands for a write that must succeed.
        QCOMPARE(written, message.isEmpty());
        message.replace(QStringLiteral("%1"), link)
            .replace(QStringLiteral("%2"), links)
            .replace(QStringLiteral("%3"), file);
        QCOMPARE(error, message);
        // The link must survive the write: replacing it with a regular file would leave the real
        // file with the old content.
        QVERIFY(QFileInfo(link).isSymLink());
        // Three outcomes: a missing target stays missing, a followed link gets the new key in its
        // target, and a refused write leaves the target as it was.
        QCOMPARE(fileBytes(file), !targetExists ? QByteArray("<missing>")
                                  : written     ? QByteArray("[S]\na=1\nk=v\n")
                                                : QByteArray("[S]\na=1\n"));
        // Lock and temporary file lived beside the file written, and are gone.
        QStringList expectedLinks{QStringLiteral("x.ini")};
        // entryList sorts by name, so second.ini comes before x.ini.
        if (target == QLatin1String("second.ini"))
            expectedLinks.prepend(QStringLiteral("second.ini"));
        QCOMPARE(QDir(links).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot |
                                       QDir::System),
                 expectedLinks);
        QCOMPARE(QDir(real).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 targetExists ? QStringList{QStringLiteral("x.ini")} : QStringList());
    }

    // A lock file left by a writer that died never delays the next write.
    void deadWritersLockFileDelaysNothing()
    {
        const QString path = m_dir.filePath(QStringLiteral("dead.ini"));
        // The file exists but no process holds a lock on it. What counts is the lock, not the
        // file, so the write goes ahead.
        putFile(path + QStringLiteral(".lock"), QByteArray());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"),
                                     path));
        // The bound is generous for a slow machine.
        QVERIFY2(timer.elapsed() < 5000, "the write waited for a lock that nobody holds");
        QCOMPARE(fileBytes(path), QByteArray("[S]\nk=v\n"));
        // The leftover goes away with the write's own lock file.
        QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
    }

    // Temporary files that no live writer holds are removed at the next write of their file;
    // a held one and those of other files stay.
    void staleTemporariesSwept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Kovo.Ini"));
        putFile(path, "[S]\n");
        // Names that count as temporary files of Kovo.Ini have a dot, its name, 16 hex digits and
        // .tmp. The last name below has other letters in place of the digits and must stay.
        const QString stale = dir.filePath(QStringLiteral(".Kovo.Ini.00112233aabbccdd.tmp"));
        const QString held = dir.filePath(QStringLiteral(".Kovo.Ini.ffeeddcc00112233.tmp"));
        const QString other = dir.filePath(QStringLiteral(".Other.Ini.00112233aabbccdd.tmp"));
        const QString unlike = dir.filePath(QStringLiteral(".Kovo.Ini.notours.tmp"));
        for (const QString& name : {stale, held, other, unlike})
            putFile(name, "half a file");
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The empty braces set all fields to zero. Start and length 0 cover the whole file, and
        // l_pid must be 0 for F_OFD_SETLK.
        struct flock lock
        {
        };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // This kind of lock belongs to the open file, not to the process, so it also blocks the
        // sweep that runs in this same process. An ordinary record lock would not be seen as held
        // by another.
        QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        const bool written = profile::writeString(QStringLiteral("S"), QStringLiteral("k"),
                                                  QStringLiteral("v"), path);
        ::close(fd);
        // The checks wait until the descriptor is closed, so a failure does not leak it; closing
        // also drops the lock.
        QVERIFY(written);
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(held));
        QVERIFY(QFile::exists(other));
        QVERIFY(QFile::exists(unlike));
    }

    // Writing one key changes no other key's value, and every line it does not rewrite keeps
    // its bytes; a Windows-1252 file stays Windows-1252.
    void oneWriteTouchesOneKey_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Only the e9 on the k line shows that this is not UTF-8. Once k is rewritten with plain
        // letters, the bytes left are valid UTF-8, and c3 a9 in V_H would read as one letter
        // instead of two unless the write takes care of it.
        QTest::newRow("Windows-1252, high bytes only on the rewritten line")
            << QByteArray("[S]\nV_H=\xc3\xa9tude \xc2\xbb"
                          "fin\xc2\xab\nk=caf\xe9\n");
        QTest::newRow("Windows-1252 without final line end")
            << QByteArray("[S]\r\nk=\xe9\r\nV_H=\xc3\xa9");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf[S]\nk=\xc3\xa9\n[T]\nk=2\n");
        // Mixes the shapes the read rules treat specially: a key before any section, a repeated
        // key, a comment, a second [S] and a name with brackets inside.
        QTest::newRow("duplicates and odd lines")
            << QByteArray("x=0\n[S]\nk=1\nk=2\n junk \n;k=3\n[S]\nk=4\n[Sales [2026]]\nk=5");
        QTest::newRow("CR") << QByteArray("[S]\rk=1\ra=\"q\"\r");
    }

    void oneWriteTouchesOneKey()
    {
        QFETCH(QByteArray, content);
        const QList<std::pair<QString, QString>> pairs = keysOf(content);
        QVERIFY(!pairs.isEmpty());
        QList<std::pair<QString, QString>> targets = pairs;
        // Two targets that no row contains: a new key in the existing section S, and a new
        // section.
        targets.append({QStringLiteral("S"), QStringLiteral("new")});
        targets.append({QStringLiteral("New"), QStringLiteral("k")});
        for (const auto& [section, key] : targets) {
            if (section.contains(QLatin1Char(']')))
                continue; // writes refuse such names
            // The third value is the two letters that Windows-1252 stores as c3 a9, the very bytes
            // of the second value in UTF-8. It shows up a write after which the file is read in
            // the wrong encoding.
            for (const QString& value : {QStringLiteral("x"), QString::fromUtf8("\xc3\xa9"),
                                         QString::fromUtf8("\xc3\x83\xc2\xa9")}) {
                const QString path = m_dir.filePath(QStringLiteral("one.ini"));
                // Each round starts again from the original bytes, so the writes do not build on
                // each other.
                putFile(path, content);
                const QString where = section + QLatin1Char('/') + key + QLatin1Char('=') + value;
                QVERIFY2(profile::writeString(section, key, value, path), qPrintable(where));
                QCOMPARE(profile::readString(section, key, QString(), path), value);
                for (const auto& [s, k] : pairs) {
                    // The pair just written is left out without regard to case, and so are its
                    // repeats, which have the same name for a read.
                    if (s.compare(section, Qt::CaseInsensitive) == 0 &&
                        k.compare(key, Qt::CaseInsensitive) == 0)
                        continue;
                    // The old value comes from the bytes in memory and the new one from the file,
                    // so a change of encoding shows up as well as a damaged line.
                    QVERIFY2(
                        readFrom(content, s, k) == profile::readString(s, k, QString(), path),
                        qPrintable(where + QStringLiteral(" changed ") + s + QLatin1Char('/') + k));
                }
                // Every line of the old file but the rewritten one is still there, byte for byte.
                const QByteArray after = fileBytes(path);
                int missing = 0;
                for (const QByteArray& line : content.split('\n'))
                    if (!after.contains(line))
                        ++missing;
                // One line may be missing, the rewritten one; when a key is added, none is.
                QVERIFY2(missing <= 1, qPrintable(where));
            }
        }
    }

    // Several keys in one write: the bytes of the same keys written one by one, in order.
    void severalKeysInOneWrite_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("no file") << false << QByteArray();
        QTest::newRow("empty file") << true << QByteArray();
        QTest::newRow("some keys there")
            << true << QByteArray("[Browse the *** File]\r\nRep1=x\r\n[T]\r\n");
        // The e9 before the line end is not valid UTF-8, so the file starts out as Windows-1252,
        // and the value of k reads as three letters.
        QTest::newRow("Windows-1252") << true << QByteArray("[T]\nk=\xc3\xa9\xe9\n");
        QTest::newRow("no final line end") << true << QByteArray("[T]\nk=1");
    }

    void severalKeysInOneWrite()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        const QString section = QStringLiteral("Browse the *** File");
        QList<profile::ProfileEntry> entries;
        for (const auto& [key, value] : SeedEntries)
            entries.append({section, QLatin1String(key), QLatin1String(value)});
        entries.append({QStringLiteral("T"), QStringLiteral("k"), QString::fromUtf8("\xc3\xa9")});
        // The Greek letter comes last and has no place in Windows-1252. Written one by one, the
        // earlier keys go into the old encoding and only this one changes the file to UTF-8; the
        // single write must end with the same bytes.
        entries.append({QStringLiteral("T"), QStringLiteral("w"), QString::fromUtf8("\xce\xa9")});
        QTemporaryDir dir;
        const QString one = dir.filePath(QStringLiteral("one.ini"));
        const QString all = dir.filePath(QStringLiteral("all.ini"));
        if (exists) {
            putFile(one, before);
            putFile(all, before);
        }
        // The file written key by key is the yardstick, so no expected bytes need to be spelled
        // out for the rows.
        for (const profile::ProfileEntry& e : entries)
            QVERIFY(profile::writeString(e.section, e.key, e.value, one));
        QString error = QStringLiteral("untouched");
        QVERIFY(profile::writeStrings(entries, all, &error));
        QCOMPARE(error, QString());
        QCOMPARE(fileBytes(all), fileBytes(one));
    }

    // The first entry is valid and the second is not. The file must keep k=old, so no entry may
    // reach the disk before all are found to be good.
    void severalKeysRefusedAsOne()
    {
        const QString path = m_dir.filePath(QStringLiteral("refused-all.ini"));
        putFile(path, "[S]\nk=old\n");
        QString error;
        QVERIFY(!profile::writeStrings(
            {{QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("new")},
             {QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("v")}},
            path, &error));
        QCOMPARE(error, QStringLiteral("The profile key name \"a=b\" contains a line break or '=', "
                                       "or starts with ';' or '['."));
        QCOMPARE(fileBytes(path), QByteArray("[S]\nk=old\n"));
    }

    // Reads see every change of the file, however quickly it follows, and an unchanged file
    // is parsed once for many reads.
    void readsSeeEveryChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rewritten in place at once") << "inplace";
        QTest::newRow("rewritten with the old modification time") << "oldtime";
        QTest::newRow("replaced by a write") << "write";
    }

    void readsSeeEveryChange()
    {
        QFETCH(QString, how);
        const QString path = m_dir.filePath(QStringLiteral("change.ini"));
        putFile(path, "[S]\nk=1\n");
        // The two times are those of last access and last change, set far in the past with 5
        // nanoseconds on top.
        const timespec old[2] = {{1000000000, 5}, {1000000000, 5}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
        // This first read matters for more than its value: it lets the reader keep what it parsed,
        // which the second read must not reuse.
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k"), QString(), path),
                 QStringLiteral("1"));
        if (how == QLatin1String("write")) {
            QVERIFY(profile::writeString(QStringLiteral("S"), QStringLiteral("k"),
                                         QStringLiteral("2"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite)); // same inode, same size
            // Byte 6 is the value: [S] and its line end take 4 bytes and k= takes 2. Overwriting
            // one digit leaves the size as it was.
            QVERIFY(file.seek(6));
            QCOMPARE(file.write("2"), qint64(1));
            file.close();
            // Inode, size and modification time are now the same as at the first read. What still
            // differs is the status change time, which the kernel sets and utimensat cannot put
            // back.
            if (how == QLatin1String("oldtime"))
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
        }
        QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k"), QString(), path),
                 QStringLiteral("2"));
    }

    void unchangedFileParsedOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("once.ini"));
        QByteArray content("[S]\n");
        for (int i = 0; i < 50; ++i)
            content += "k" + QByteArray::number(i) + "=" + QByteArray::number(i * 7) + "\n";
        putFile(path, content);
        // An old modification time makes the file look long at rest, so that a reader has no
        // reason to doubt what it kept.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
        // The counter goes on from the tests before, so only the difference counts.
        const quint64 before = profile::detail::parseCount();
        for (int i = 0; i < 50; ++i)
            QCOMPARE(profile::readString(QStringLiteral("S"), QStringLiteral("k%1").arg(i),
                                         QString(), path),
                     QString::number(i * 7));
        // Fifty reads of fifty different keys share one parse: what is kept is the whole file, not
        // single values.
        QCOMPARE(profile::detail::parseCount() - before, quint64(1));
    }

private:
    // One folder serves the whole run and is removed with the test object, so the tests keep apart
    // by using different file names.
    QTemporaryDir m_dir;
};

int main(int argc, char** argv)
{
    // Checked before QTest sees the arguments, since it would refuse the unknown option. The four
    // are the program, WriterArgument, the path and the key prefix.
    if (argc == 4 && qstrcmp(argv[1], WriterArgument) == 0) {
        QCoreApplication app(argc, argv);
        return writeKeys(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TstProfile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profile.moc"
