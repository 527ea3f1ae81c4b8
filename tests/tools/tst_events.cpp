// SPDX-License-Identifier: MIT
// docs/events.md is the description of the public events: every event colvane-run writes
// for scripts that reach every kind, every event the builders of platform/events.h make, and
// every example of the document must match the document's tables (kind, members, their JSON
// types, the members always written).
#include "platform/events.h"
#include "support/colvanerun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One table row of docs/events.md. The type stays the word the document uses, so typeOf() has to
// answer with exactly the same words for mismatch() to compare them.
struct Member
{
    QString type; // "string", "number", "boolean", "array"
    bool always = false;
};

// What stands under one heading. Examples are kept as unparsed text, so a broken one fails in
// examplesMatchTheirTables() and not while the document is read.
struct Kind
{
    QMap<QString, Member> members;
    QStringList examples;
};

// Reads the document line by line, with the latest kind heading deciding where rows and examples
// go. An unreadable file gives an empty map, which initTestCase() turns into a failure.
QMap<QString, Kind> documentedKinds()
{
    QFile file(QStringLiteral(COLVANE_SOURCE_DIR "/docs/events.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, Kind> kinds;
    QString current;
    const QRegularExpression heading(QStringLiteral("^## `([a-z-]+)`$"));
    // A row such as "| `page` | number | always |" gives page, number and "always " with its
    // trailing blank, hence the trimming below. Any other text in the third column makes the
    // member optional.
    const QRegularExpression row(
        QStringLiteral("^\\| `([A-Za-z-]+)` \\| (string|number|boolean|array) \\| ([^|]+) \\|"));
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (const auto m = heading.match(line); m.hasMatch()) {
            current = m.captured(1);
            // Creates the entry at once, so a kind without members or examples is still known and
            // can be reported.
            kinds[current];
        } else if (const auto r = row.match(line); r.hasMatch() && !current.isEmpty()) {
            kinds[current].members.insert(r.captured(1),
                                          {r.captured(2), r.captured(3).trimmed() == "always"});
        } else if (line.startsWith(QLatin1String("    {")) && !current.isEmpty()) {
            kinds[current].examples.append(line.trimmed());
        }
    }
    return kinds;
}

// Whole numbers and fractions are both "number". Null and nested objects become "other", a word
// the row pattern never accepts, so they fail against every described member.
QString typeOf(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Array:
        return QStringLiteral("array");
    default:
        return QStringLiteral("other");
    }
}

// Why `event` does not match the document; empty when it does.
QString mismatch(const QMap<QString, Kind>& kinds, const QJsonObject& event)
{
    // A missing or non-string "event" reads as an empty kind, which no heading can produce, and is
    // reported as not described.
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (!kinds.contains(kind))
        return QStringLiteral("kind \"%1\" is not described").arg(kind);
    const Kind& k = kinds[kind];
    for (auto it = event.begin(); it != event.end(); ++it) {
        if (it.key() == QLatin1String("event"))
            continue;
        if (!k.members.contains(it.key()))
            return QStringLiteral("%1: member \"%2\" is not described").arg(kind, it.key());
        if (typeOf(it.value()) != k.members[it.key()].type)
            return QStringLiteral("%1: member \"%2\" is a %3, described as a %4")
                .arg(kind, it.key(), typeOf(it.value()), k.members[it.key()].type);
    }
    // The loop above catches members the document lacks; this one catches the reverse. Only
    // members marked "always" are demanded, since the others may be left out of an event.
    for (auto it = k.members.begin(); it != k.members.end(); ++it)
        if (it->always && !event.contains(it.key()))
            return QStringLiteral("%1: member \"%2\" is missing").arg(kind, it.key());
    return {};
}

// Detail line i prints i * 123, so three lines show 123, 246 and 369, and the search for "123" in
// the first data row has something to find. `open` replaces the opening command and must bring its
// own newline.
QByteArray reportScript(int lines, const char* open = "[\".Open\",\"Sales\"]\n")
{
    QByteArray script = QByteArray(open) + "[\".XPos\",\"1\",\"1\"]\n[\".Head\",\"No\",\"1\"]\n";
    for (int i = 1; i <= lines; ++i)
        script += "[\".Fld\",\"" + QByteArray::number(i * 123) + "\",\"1\"]\n[\".Print\"]\n";
    return script + "[\".Preview\"]\n[\".Flush\"]\n[\".Close\"]\n";
}

} // namespace

// QtTest runs the slots in the order declared here, and the last one depends on it: it compares
// what the slot before it has collected.
class TestEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void examplesMatchTheirTables();
    void buildersMatchTheDocument();
    void whatColvaneRunWritesIsDescribed_data();
    void whatColvaneRunWritesIsDescribed();
    void everyDescribedKindIsWritten();

private:
    QMap<QString, Kind> m_kinds;
    // Kinds met in colvane-run's output, gathered over all data rows.
    QSet<QString> m_seen;
};

void TestEvents::initTestCase()
{
    m_kinds = documentedKinds();
    // Without this check an empty map would let examplesMatchTheirTables() pass with nothing
    // compared. A failure here makes QtTest skip the other tests.
    QVERIFY2(m_kinds.size() >= 9, "docs/events.md describes too few kinds to be read right");
}

void TestEvents::examplesMatchTheirTables()
{
    for (auto it = m_kinds.begin(); it != m_kinds.end(); ++it) {
        QVERIFY2(!it->examples.isEmpty(), qPrintable(it.key() + QStringLiteral(": no example")));
        for (const QString& example : it->examples) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(example.toUtf8(), &error);
            QVERIFY2(doc.isObject(), qPrintable(example));
            // mismatch() accepts any described kind, so an example placed under the wrong heading
            // is caught only here.
            QCOMPARE(doc.object().value(QStringLiteral("event")).toString(), it.key());
            QCOMPARE(mismatch(m_kinds, doc.object()), QString());
        }
    }
}

void TestEvents::buildersMatchTheDocument()
{
    using namespace colvane;
    const QList<QJsonObject> built = {
        events::message(QStringLiteral("x"), QStringLiteral("PRINT"), true),
        events::printerSelection(QStringLiteral("t"), false),
        events::preview(3, true),
        events::progress(QStringLiteral("Printing page %1 of %2"), 1, 30, false),
        events::notify(QStringLiteral("P"), QStringLiteral("Report"), QStringLiteral("Printed:0")),
        events::find(1, QRectF(1.234, 2, 3, 4), QStringLiteral("x")),
        events::findCount(QStringLiteral("x"), 0, 2),
        events::warning(QStringLiteral("w")),
    };
    for (const QJsonObject& event : built)
        QCOMPARE(mismatch(m_kinds, event), QString());
}

void TestEvents::whatColvaneRunWritesIsDescribed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("script");
    QTest::newRow("messages, selection, preview, job, notice, notify, find")
        << QStringList{"--preview", "print", "--pdf",   "out.pdf",  "--find",       "123",
                       "--copies",  "2",     "--sides", "two-long", "--page-range", "1"}
        << "[\".Opne\"]\n" + reportScript(3);
    // Nothing creates the folder "missing" in the fresh work folder, so the PDF has nowhere to go.
    QTest::newRow("a failed job") << QStringList{"--preview", "print", "--pdf", "missing/out.pdf"}
                                  << reportScript(3);
    // 53 * 22 gives 1166 detail lines, the last one printing 143418.
    QTest::newRow("a long flush") << QStringList{"--preview", "print", "--pdf", "long.pdf"}
                                  << reportScript(53 * 22, "[\".Open\",\"Sales\",\"0\"]\n");
    QTest::newRow("selection cancelled, preview left")
        << QStringList{"--printer-dialog", "cancel"} << reportScript(1);
    QTest::newRow("preview left") << QStringList{"--pdf", "out.pdf"} << reportScript(2);
}

void TestEvents::whatColvaneRunWritesIsDescribed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, script);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    colvane::testing::ColvaneRunFolders folders;
    folders.work = dir.path();
    folders.config = dir.filePath(QStringLiteral("config"));
    folders.runtime = dir.path();
    // A socket path that nothing creates, inside the row's own temporary folder, keeps the print
    // system of the machine out of the result.
    folders.cupsServer = dir.filePath(QStringLiteral("no-cups.sock"));
    const auto r = colvane::testing::runColvaneRun(arguments, script, folders);
    // Exit code 1 is accepted too, because one row is meant to fail its job; its events must match
    // the document all the same.
    QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.errors));
    // With no events the loop below would check nothing and the row would pass.
    QVERIFY(!r.events.isEmpty());
    for (const QString& line : r.events) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        QVERIFY2(doc.isObject(), qPrintable(line));
        QVERIFY2(mismatch(m_kinds, doc.object()).isEmpty(),
                 qPrintable(mismatch(m_kinds, doc.object()) + QStringLiteral(" in ") + line));
        m_seen.insert(doc.object().value(QStringLiteral("event")).toString());
    }
}

// The sets must be equal, so a newly described kind needs a data row above that makes colvane-run
// write it. Run on its own, this test finds m_seen empty and fails.
void TestEvents::everyDescribedKindIsWritten()
{
    // No script makes the library warn: its warnings come from fonts and the platform.
    QSet<QString> described(m_kinds.keyBegin(), m_kinds.keyEnd());
    described.remove(QStringLiteral("warning"));
    QCOMPARE(m_seen, described);
}

QTEST_GUILESS_MAIN(TestEvents)
#include "tst_events.moc"
