// SPDX-License-Identifier: MIT
// ".Var": page texts by name, their capacities, and the unknown-name message.
#include "builderfixture.h"

#include <QTest>

using namespace colvane;
using namespace colvane::testing;

// Sets page texts through the .Var command and checks which run state text changed, which stayed,
// and what message appeared. The table in var_data feeds var, which issues one .Var per row and
// compares all five texts, so a value landing in the wrong place fails as well. The last test goes
// on to queued pages and shows when a changed text reaches print. The fixture f is set up and torn
// down around each row, and a report has to be opened before commands are issued.
class PageTextsTest : public QObject
{
    Q_OBJECT
    BuilderFixture f;

private Q_SLOTS:
    void init() { f.setUp(); }
    void cleanup() { f.tearDown(); }

    void var_data();
    void var();
    void varTakesEffectForLaterBands();
};

// Each row streams its values in the order of the addColumn calls. The five text columns hold the
// complete expected state, so a row repeats the initial value wherever its .Var must leave a text
// alone.
void PageTextsTest::var_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("foot");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("message");
    // The foot expected while V_F is not set. It stays the same in the V_H rows although it begins
    // with the initial head, so a new head does not rebuild the foot.
    const QString foot = QStringLiteral("Invoices on 17 Dec 2026 ,09:05:07");
    QTest::newRow("V_L") << "V_L"
                         << "Left"
                         << "Left"
                         << "Colvane"
                         << "Invoices" << foot << ""
                         << "";
    QTest::newRow("v_r lower case") << "v_r"
                                    << "BotRight"
                                    << ""
                                    << "BotRight"
                                    << "Invoices" << foot << ""
                                    << "";
    // Blanks after the name are ignored, while blanks at the end of the text are kept.
    QTest::newRow("V_H trailing blanks") << "V_H  "
                                         << "Head  "
                                         << ""
                                         << "Colvane"
                                         << "Head  " << foot << ""
                                         << "";
    QTest::newRow("V_F") << "V_F"
                         << "FOOT...."
                         << ""
                         << "Colvane"
                         << "Invoices"
                         << "FOOT...."
                         << ""
                         << "";
    QTest::newRow("V_O page header") << "V_O"
                                     << "Over"
                                     << ""
                                     << "Colvane"
                                     << "Invoices" << foot << "Over"
                                     << "";
    // An empty text is a value like any other: it clears the initial "Colvane" on the right
    // instead of leaving it.
    QTest::newRow("empty text") << "V_R"
                                << ""
                                << ""
                                << ""
                                << "Invoices" << foot << ""
                                << "";
    // Of 25 characters the first 19 remain, and the cut raises no message.
    QTest::newRow("left cut to 19") << "V_L" << QString(25, u'l') << QString(19, u'l') << "Colvane"
                                    << "Invoices" << foot << ""
                                    << "";
    QTest::newRow("right cut to 19")
        << "V_R" << QString(25, u'r') << "" << QString(19, u'r') << "Invoices" << foot << ""
        << "";
    // The head has a larger capacity than left and right: 199 of the 250 characters remain.
    QTest::newRow("head cut to 199") << "V_H" << QString(250, u'h') << ""
                                     << "Colvane" << QString(199, u'h') << foot << ""
                                     << "";
    // An unknown name changes none of the texts, and the message must match this spelling exactly.
    QTest::newRow("V_X") << "V_X"
                         << "t"
                         << ""
                         << "Colvane"
                         << "Invoices" << foot << ""
                         << "Unknow Var Value:V_X";
    // A blank before the name is not skipped, and the message quotes the name as given, blank
    // included.
    QTest::newRow("leading blank") << " V_L"
                                   << "t"
                                   << ""
                                   << "Colvane"
                                   << "Invoices" << foot << ""
                                   << "Unknow Var Value: V_L";
    QTest::newRow("more behind") << "V_LX"
                                 << "t"
                                 << ""
                                 << "Colvane"
                                 << "Invoices" << foot << ""
                                 << "Unknow Var Value:V_LX";
    QTest::newRow("empty name") << ""
                                << "t"
                                << ""
                                << "Colvane"
                                << "Invoices" << foot << ""
                                << "Unknow Var Value:";
}

void PageTextsTest::var()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, head);
    QFETCH(QString, foot);
    QFETCH(QString, header);
    QFETCH(QString, message);
    BuilderFixture::open();
    Colvane(QStringLiteral(".Var"), name, text);
    QCOMPARE(runState().leftText, left);
    QCOMPARE(runState().rightText, right);
    QCOMPARE(runState().headText, head);
    QCOMPARE(runState().footText, foot);
    QCOMPARE(runState().pageHeaderText, header);
    // The whole list is compared, so a known name must raise no message and an unknown one exactly
    // one. A failed comparison returns from the test, so first() below is reached only with a
    // message in the list.
    QCOMPARE(f.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(f.messages().first().caption, QStringLiteral("PRINT"));
        QCOMPARE(f.messages().first().icon, QStringLiteral("stop"));
    }
}

void PageTextsTest::varTakesEffectForLaterBands()
{
    BuilderFixture::open();
    Colvane(QStringLiteral(".Var"), QStringLiteral("V_O"), QStringLiteral("Page header"));
    Colvane(QStringLiteral(".Var"), QStringLiteral("V_L"), QStringLiteral("First"));
    // These 53 lines fill page 1 without ending it. Setting V_L now, before the 54th, shows that
    // the footer takes its text when it is printed: "First" appears on neither page.
    for (int i = 0; i < 53; ++i)
        Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Var"), QStringLiteral("V_L"), QStringLiteral("Second"));
    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Preview"), QStringLiteral("1"));
    const QList<PageDescription> pages = f.queuedPages();
    QCOMPARE(pages.size(), 2);
    // The footer of page 1 is printed when the 54th line starts page 2.
    QCOMPARE(BuilderFixture::textsAt(pages[0], 267), (QStringList{"Second", "Colvane"}));
    QCOMPARE(BuilderFixture::textsAt(pages[1], 267), (QStringList{"Second", "Colvane"}));
    QCOMPARE(BuilderFixture::textsAt(pages[0], 15), QStringList{"Page header"});
}

QTEST_GUILESS_MAIN(PageTextsTest)
#include "tst_pagetexts.moc"
