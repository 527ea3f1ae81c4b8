// SPDX-License-Identifier: MIT
#pragma once
// One report run of the benchmark, driven through Colvane exactly as a caller would: the
// five-column INI layout of the demonstration ("Browse the *** File"), ".Open" without a
// printer dialog, ".Ini", four ".Fld" and one ".Print" per record, ".Preview" answered with
// Print by the scripted UI port, ".Flush" and ".Close". Record texts are made on the fly, so
// memory stays that of the builder whatever the number of records.
#include "platform/status.h"
#include "ui/scriptedui.h"

#include <QString>
#include <QStringList>

namespace colvane::bench {

// The texts of record `recordNumber` (from 1), as reportlab_peer.py makes them too.
struct InvoiceTexts
{
    QString invoiceNo; // "INV0000042"
    QString date;      // "16 Dec 2026", counting back from that day
    QString amount;    // "  R123,456.00": whole rands, 13 characters
    QString hidden;    // "Hidden-042"
};
InvoiceTexts invoiceTexts(int recordNumber);

// The scripted port, keeping the page file names the preview was shown (they stay on disk
// until ".Close") and recording no progress steps.
class BenchUiPort : public ScriptedUiPort
{
public:
    PreviewResult preview(const PageQueue& queue, const PreviewRequest& request) override
    {
        if (m_keepPageFiles)
            m_pageFiles = queue.pageFiles();
        return ScriptedUiPort::preview(queue, request);
    }
    // Off: the port keeps nothing, so that a generation run measures the builder's memory only.
    void setKeepPageFiles(bool keep) { m_keepPageFiles = keep; }
    // Progress of a flush is answered but not recorded: a scripted port would otherwise keep
    // one event a page, which is the fake's memory, not the builder's.
    bool stepProgress(int) override { return true; }
    const QStringList& previewedPageFiles() const { return m_pageFiles; }

private:
    QStringList m_pageFiles;
    bool m_keepPageFiles = true;
};

class InvoiceRun
{
public:
    static const QString ProcedureName; // "Browse the *** File"

    // Writes the INI definition into `workDir` and makes `workDir` the configuration folder
    // (XDG_CONFIG_HOME), so that no setting of this machine's default profile takes part.
    static Status prepare(const QString& workDir);

    InvoiceRun();  // installs the scripted UI port (answers Print in every preview)
    ~InvoiceRun(); // uninstalls it

    void open();                  // ".Open" with Param3 "0", then ".Ini"
    void printRecords(int count); // records 1..count: four ".Fld" and ".Print" each
    void preview();               // ".Preview"
    void generate(int records);   // open(), printRecords(records), preview()
    void flush();                 // ".Flush" on the current printer
    void close();                 // ".Close"

    int previewPages() const;         // the page count the preview was shown with
    QStringList stopMessages() const; // texts of every stop message shown so far
    const QStringList& previewedPageFiles() const { return m_port.previewedPageFiles(); }
    void setKeepPageFiles(bool keep) { m_port.setKeepPageFiles(keep); }

private:
    BenchUiPort m_port;
    QString m_iniPath;
};

} // namespace colvane::bench
