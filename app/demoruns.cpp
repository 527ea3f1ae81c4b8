// SPDX-License-Identifier: MIT
#include "app/demoruns.h"

#include "app/programwide.h"
#include "capi/demoaccess.h"
#include "platform/clock.h"
#include "platform/daytime.h"
#include "platform/pictures.h"
#include "platform/profile.h"

#include <QDebug>
#include <colvane/Colvane>
#include <utility>

namespace colvane {

namespace {
constexpr int InvoiceCount = 10;
constexpr qint32 LowestAmount = 10000;
constexpr qint32 HighestAmount = 1000000;

// Plain character pointers to literals allow the table to be a compile-time constant.
struct IniEntry
{
    const char* key;
    const char* value;
};

// The sample definition, in the order it is written.
constexpr IniEntry SampleDefinition[] = {
    {"Rep0", "1   Invoice No"}, {"Rep1", "40  Recon Date"},
    {"Rep2", "80  Status"},     {"Rep3", "120 Amount Format:Decimal"},
    {"Rep4", "150 Hidden"},     {"V_L", "BotLeft"},
    {"V_R", "BotRight"},        {"V_H", "HEAD...."},
    {"V_F", "FOOT...."},
};

// Empty text counts as blank. Only spaces do otherwise: a tab is content.
bool isBlank(const QString& text)
{
    for (const QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}
} // namespace

Demo::Demo(std::function<QString()> windowTitle, ColvaneEntry entry)
    : m_windowTitle(std::move(windowTitle)), m_entry(std::move(entry))
{
    // An empty std::function would throw when called, so the default is put in here and call needs
    // no check.
    if (!m_entry)
        m_entry = [](const QString& method, const std::optional<QString>& param2,
                     const std::optional<QString>& param3) { Colvane(method, param2, param3); };
}

// An omitted parameter travels as nullopt, which the entry can tell apart from an empty text.
void Demo::call(const QString& method, const std::optional<QString>& param2,
                const std::optional<QString>& param3) const
{
    m_entry(method, param2, param3);
}

void Demo::FillInvoices()
{
    const int today = todayDayNumber();
    // The counter is the public member, not a local, so it stands at 11 after the loop.
    for (RecordCounter = 1; RecordCounter <= InvoiceCount; ++RecordCounter) {
        InvoiceRecord record;
        // "Field - 1" has 9 characters and gets one blank; "Field - 10" fits exactly. Below,
        // "Hidden - 10" has 11 and is cut to "Hidden - 1".
        record.InvoiceNo =
            blankPadded(QStringLiteral("Field - %1").arg(RecordCounter), InvoiceTextCapacity);
        // Record 1 is dated yesterday, record 10 ten days ago.
        record.ReconDate = today - RecordCounter;
        record.Amount = randomInteger(LowestAmount, HighestAmount);
        record.Hidden =
            blankPadded(QStringLiteral("Hidden - %1").arg(RecordCounter), InvoiceTextCapacity);
        InvoiceQueue.append(record);
    }
    SeedIni();
}

void Demo::SeedIni()
{
    // The window title is the section name, and PrintWithIni passes the same title to .Open, so a
    // changed title means another section.
    const QString section = m_windowTitle();
    // Rep0 alone stands for the whole definition: if it has content, nothing is written and edits
    // to the other keys stay.
    const QString rep0 = profile::readString(section, QStringLiteral("Rep0"), QString(), IniFile);
    if (!isBlank(rep0))
        return;
    m_seedError.clear();
    // One atomic write: a run that dies meanwhile leaves the file as it was, never a part of
    // the definition that later starts would not complete.
    QList<profile::ProfileEntry> entries;
    for (const IniEntry& entry : SampleDefinition)
        entries.append({section, QLatin1String(entry.key), QLatin1String(entry.value)});
    QString error;
    if (!profile::writeStrings(entries, IniFile, &error)) {
        // The fallback text keeps seedError from being empty after a failed write that gave no
        // reason.
        m_seedError =
            error.isEmpty() ? QStringLiteral("%1 could not be written.").arg(IniFile) : error;
        qWarning().noquote() << "Kovo: the sample report definition was not written:"
                             << m_seedError;
    }
}

void Demo::printRecords(bool amountWithPicture)
{
    // The count is taken once and the loop holds a reference into the queue, so the queue must not
    // change during the calls.
    const int count = int(InvoiceQueue.size());
    for (RecordCounter = 1; RecordCounter <= count; ++RecordCounter) {
        // The counter runs from 1 and the list from 0: record 1 is at index 0.
        const InvoiceRecord& record = InvoiceQueue.at(RecordCounter - 1);
        // The four fields of a record are handed over before its .Print; the last parameter is the
        // column number as text.
        call(QStringLiteral(".Fld"), record.InvoiceNo, QStringLiteral("1"));
        call(QStringLiteral(".Fld"), DATETEXT(record.ReconDate), QStringLiteral("2"));
        const QString amount = amountWithPicture
                                   ? formatNumberPicture(QStringLiteral("n~R~13.2"), record.Amount)
                                   : QString::number(record.Amount);
        call(QStringLiteral(".Fld"), amount, QStringLiteral("3"));
        call(QStringLiteral(".Fld"), record.Hidden, QStringLiteral("4"));
        call(QStringLiteral(".Print"));
    }
}

void Demo::previewFlushClose()
{
    call(QStringLiteral(".Preview"));
    // .Flush depends on the preview's outcome, but .Close is called either way, to match the .Open
    // of the calling run.
    if (privateabi::previewOutcome() == 1)
        call(QStringLiteral(".Flush"));
    call(QStringLiteral(".Close"));
}

void Demo::PrintWithIni()
{
    call(QStringLiteral(".Open"), m_windowTitle());
    call(QStringLiteral(".Ini"), IniFile);
    printRecords(true);
    previewFlushClose();
}

void Demo::PrintHardcoded()
{
    call(QStringLiteral(".Open"), QStringLiteral("Hardcoded Xpos and Headings"),
         QString::number(PrinterChoice));
    // Both arrays are read in step by column number: column 2 takes "40" and "Recon Date". A
    // further column needs an entry in each and a higher loop limit.
    const char* const positions[] = {"1", "40", "80", "160"};
    const char* const headings[] = {"Invoice No", "Recon Date", "Amount", "cccccc"};
    for (int column = 1; column <= 4; ++column)
        call(QStringLiteral(".XPos"), QLatin1String(positions[column - 1]),
             QString::number(column));
    for (int column = 1; column <= 4; ++column)
        call(QStringLiteral(".Head"), QLatin1String(headings[column - 1]), QString::number(column));
    // The same four texts as the V_ entries of SampleDefinition; change both places to keep the
    // two reports alike.
    call(QStringLiteral(".Var"), QStringLiteral("V_L"), QStringLiteral("BotLeft"));
    call(QStringLiteral(".Var"), QStringLiteral("V_R"), QStringLiteral("BotRight"));
    call(QStringLiteral(".Var"), QStringLiteral("V_H"), QStringLiteral("HEAD...."));
    call(QStringLiteral(".Var"), QStringLiteral("V_F"), QStringLiteral("FOOT...."));
    printRecords(false);
    previewFlushClose();
}

} // namespace colvane
