// SPDX-License-Identifier: MIT
// The page queue keeps page names compactly; every name must come back exactly.
#include "platform/pagequeue.h"

#include <QTest>

using namespace colvane;

// Runs a PageQueue through append, lookup by number, listing and removal from the front, and
// compares the results with the QStringList that went in. The rows mix runs of names that share a
// folder and count up with names that break this pattern. Two more tests reuse a drained queue and
// append a name of 101 characters.
class TestPageQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void namesComeBackInOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("engine pages") << QStringList{
            "/tmp/colvane-1-ab/1.cvp", "/tmp/colvane-1-ab/2.cvp", "/tmp/colvane-1-ab/10.cvp"};
        QTest::newRow("foreign names between")
            << QStringList{"/tmp/a/1.cvp", "/elsewhere/page.emf", "/tmp/a/2.cvp", "/tmp/b/3.cvp"};
        // A name rebuilt from a folder and a number would turn 01.cvp into 1.cvp, and .cvp has no
        // number at all.
        QTest::newRow("leading zero and no number")
            << QStringList{"/tmp/a/01.cvp", "/tmp/a/.cvp", "/tmp/a/x1.cvp", "relative.cvp"};
        QTest::newRow("unicode folder")
            << QStringList{QString::fromUtf8("/tmp/ä/1.cvp"), QString::fromUtf8("/tmp/ä/2.cvp")};
    }
    void namesComeBackInOrder()
    {
        QFETCH(QStringList, names);
        PageQueue queue;
        for (const QString& name : names)
            queue.append(name);
        QCOMPARE(queue.count(), names.size());
        QCOMPARE(queue.pageFiles(), names);
        // Pages count from 1, so page 1 is names.at(0); 0 and size() + 1 are the nearest numbers
        // outside and give an empty string.
        for (int pageNumber = 1; pageNumber <= names.size(); ++pageNumber)
            QCOMPARE(queue.pageFile(pageNumber), names.at(pageNumber - 1));
        QCOMPARE(queue.pageFile(0), QString());
        QCOMPARE(queue.pageFile(names.size() + 1), QString());
        for (const QString& name : names)
            QCOMPARE(queue.takeFirst(), name);
        QVERIFY(queue.isEmpty());
    }

    void aDrainedQueueTakesTheNextRunsFolder()
    {
        PageQueue queue;
        queue.append(QStringLiteral("/tmp/run1/1.cvp"));
        QCOMPARE(queue.takeFirst(), QStringLiteral("/tmp/run1/1.cvp"));
        // The queue was emptied by takeFirst(), not clear(); run1 must not show in the names that
        // follow.
        queue.append(QStringLiteral("/tmp/run2/1.cvp"));
        queue.append(QStringLiteral("/tmp/run2/2.cvp"));
        QCOMPARE(queue.pageFiles(), (QStringList{"/tmp/run2/1.cvp", "/tmp/run2/2.cvp"}));
        queue.clear();
        QVERIFY(queue.isEmpty());
    }

    void namesAreCutToTheRecordsCapacity()
    {
        PageQueue queue;
        const QString longName = QStringLiteral("/") + QString(100, QLatin1Char('x'));
        queue.append(longName);
        QCOMPARE(queue.pageFile(1), longName.left(PageFileCapacity));
    }
};

QTEST_GUILESS_MAIN(TestPageQueue)
#include "tst_pagequeue.moc"
