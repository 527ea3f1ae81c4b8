// SPDX-License-Identifier: MIT
#pragma once
// The surroundings of one builder test: a scripted UI port, a fake current printer, a
// private folder that is both the current folder and $XDG_CONFIG_HOME (so ".\Kovo.Ini" and
// the default profile live there), a fixed clock (17 Dec 2026 09:05:07) and a recorder of
// notifications. setUp() in init(), tearDown() in cleanup().
#include "engine/pagefile.h"
#include "fakeprinter.h"
#include "report/colvane.h"
#include "report/runstate.h"
#include "ui/scriptedui.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace colvane::testing {

struct ShownMessage
{
    QString text;
    QString caption;
    QString icon; // "stop" or "printer"
};

class BuilderFixture
{
public:
    void setUp();
    void tearDown();

    // Writes `lines`, each ended by "\n", into the file `name` of the private folder.
    void writeIni(const QString& name, const QStringList& lines) const;
    void writeDefaultProfile(const QStringList& lines) const;
    QString path(const QString& name) const;

    QList<ShownMessage> messages() const;
    QStringList messageTexts() const;
    int eventCount(const QString& kind) const { return int(ui.events(kind).size()); }

    // The pages now in the preview queue, read back from their files.
    QList<PageDescription> queuedPages() const;
    // Texts of one page whose top edge is at `yMm` (sheet millimetres), left to right.
    static QStringList textsAt(const PageDescription& page, double yMm);
    static QStringList allTexts(const PageDescription& page);

    // ".Open" of the report `name` with an empty Param3, so no printer selection is shown.
    static void open(const QString& name = QStringLiteral("Invoices"));

    ScriptedUiPort ui;
    std::shared_ptr<FakePrinter> printer;
    QList<QStringList> notifications;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousFolder;
    QByteArray m_previousXdg;
};

} // namespace colvane::testing
