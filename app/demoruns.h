// SPDX-License-Identifier: MIT
#pragma once
// The values of MYKOVO (InvoiceQueue, RecordCounter, PrinterChoice) and the routines that
// work on them: FillInvoices, SeedIni and the two demonstration report runs. The browse
// window owns one Demo; tests drive one without a window. The procedure name (the browse
// window's title) is read through `windowTitle` each time a routine needs it.
#include "app/invoicerecord.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace colvane {

// How the routines call the builder; Colvane itself unless a test records the calls.
using ColvaneEntry = std::function<void(const QString& Method, const std::optional<QString>& Param2,
                                        const std::optional<QString>& Param3)>;

class Demo
{
public:
    explicit Demo(std::function<QString()> windowTitle, ColvaneEntry entry = {});

    QList<InvoiceRecord> InvoiceQueue;
    qint32 RecordCounter = 0;
    qint32 PrinterChoice = 0;

    // Appends the ten generated records, then runs SeedIni.
    void FillInvoices();
    // Writes the sample report definition into IniFile unless its section has a non-blank
    // Rep0, all nine keys in one atomic write. A refused write is not reported to the user
    // (the next "Print 1" shows the builder's message); seedError() keeps its reason.
    void SeedIni();
    // "Print 1": the column layout and page texts come from IniFile.
    void PrintWithIni();
    // "Print 2-NoIni": columns placed and headed by calls; the INI file is not touched.
    void PrintHardcoded();

    const QString& seedError() const { return m_seedError; }

private:
    void call(const QString& method, const std::optional<QString>& param2 = std::nullopt,
              const std::optional<QString>& param3 = std::nullopt) const;
    void printRecords(bool amountWithPicture);
    void previewFlushClose();

    std::function<QString()> m_windowTitle;
    ColvaneEntry m_entry;
    QString m_seedError;
};

} // namespace colvane
