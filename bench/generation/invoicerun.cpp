// SPDX-License-Identifier: MIT
#include "bench/generation/invoicerun.h"

#include "report/colvane.h"
#include "tests/support/demoini.h"
#include "ui/uiport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <array>

namespace colvane::bench {

namespace {

// Must stay equal to `DATE_CYCLE` in invoice_peer.h, which indexes its table by record number
// modulo the same length; with different lengths the two sides would draw different dates.
constexpr int DateCycleDays = 3650;

// Shared by prepare(), which writes the file, and the constructor, which keeps the path for
// ".Ini", so both name the same file.
QString iniPathIn(const QString& workDir)
{
    return QDir(workDir).filePath(QStringLiteral("Kovo.Ini"));
}

// "16 Dec 2026" and the days before it, made once.
const std::array<QString, DateCycleDays>& dateTexts()
{
    static const std::array<QString, DateCycleDays> texts = [] {
        static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        std::array<QString, DateCycleDays> out;
        const QDate last(2026, 12, 16);
        for (int i = 0; i < DateCycleDays; ++i) {
            // Entry 0 is 16 Dec 2026 and entry 1 is 15 Dec 2026; record 3650 comes back to entry
            // 0.
            const QDate d = last.addDays(-i);
            out[size_t(i)] = QStringLiteral("%1 %2 %3")
                                 .arg(d.day(), 2, 10, QLatin1Char('0'))
                                 .arg(QLatin1String(months[d.month() - 1]))
                                 .arg(d.year());
        }
        return out;
    }();
    return texts;
}

// Writes `value` right-aligned into digits [0, width) of `out`, zero-padded.
void putDigits(char16_t* out, int width, qint64 value)
{
    // Filled from the right, so a value with more than `width` digits loses its leading ones; the
    // callers reduce the value by a modulo first. `value` must not be negative.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char16_t(u'0' + value % 10);
}

// Whole rands with thousands separators, "R" in front, right-aligned in 13 characters.
QString amountText(qint64 rands)
{
    // The storage starts without content, so each of the 13 positions has to be written below,
    // blanks included.
    QString out(13, Qt::Uninitialized);
    char16_t* buffer = reinterpret_cast<char16_t*>(out.data());
    int pos = 13;
    // Fills the text from its end towards its start: 17919 is put as "00.", "919", ",", "71" and
    // "R", then three blanks, which reads "   R17,919.00".
    const auto put = [&](char16_t c) { buffer[--pos] = c; };
    put(u'0');
    put(u'0');
    put(u'.');
    int digits = 0;
    // `pos > 1` keeps one position free for the "R". The largest amount invoiceTexts() makes,
    // 1,000,000, takes all 13 characters: "R1,000,000.00".
    do {
        if (digits > 0 && digits % 3 == 0)
            put(u',');
        put(char16_t(u'0' + rands % 10));
        rands /= 10;
        ++digits;
    } while (rands > 0 && pos > 1);
    put(u'R');
    while (pos > 0)
        put(u' ');
    return out;
}

// `prefix` and then `width` digits of `value`, written in the string's own storage: a text
// made on the stack and copied would stall the copy on the stores just made (the loads span
// several of them), which costs the caller's thread more than the builder's calls.
QString numbered(QLatin1StringView prefix, int width, qint64 value)
{
    QString out(prefix.size() + width, Qt::Uninitialized);
    char16_t* chars = reinterpret_cast<char16_t*>(out.data());
    // The cast through uchar keeps a Latin-1 character above 127 from turning into a negative
    // value before it is widened.
    for (qsizetype i = 0; i < prefix.size(); ++i)
        chars[i] = char16_t(uchar(prefix.at(i).toLatin1()));
    putDigits(chars + prefix.size(), width, value);
    return out;
}

} // namespace

const QString InvoiceRun::ProcedureName = QString::fromLatin1(testsupport::DemoIniSection);

// Made by hand rather than with QString::arg: the caller's share of the time stays small.
InvoiceTexts invoiceTexts(int recordNumber)
{
    InvoiceTexts t;
    t.invoiceNo = numbered(QLatin1StringView("INV"), 7, recordNumber % 10000000);
    t.date = dateTexts()[size_t(recordNumber % DateCycleDays)];
    // Widened before the multiplication: record 1,000,000 gives 7,919,000,000, which is beyond an
    // int. The result lies between 10,000 and 1,000,000 rands.
    t.amount = amountText(10000 + (qint64(recordNumber) * 7919) % 990001);
    t.hidden = numbered(QLatin1StringView("Hidden-"), 3, recordNumber % 1000);
    return t;
}

Status InvoiceRun::prepare(const QString& workDir)
{
    // mkpath makes missing parents too, so this one call creates `workDir` as well as its
    // subfolder.
    if (!QDir().mkpath(workDir + QStringLiteral("/colvane")))
        return Status::failure(QStringLiteral("%1 cannot be created").arg(workDir));
    // Has to happen before an InvoiceRun is constructed, because the constructor takes its INI
    // path from this variable.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(workDir));
    QFile ini(iniPathIn(workDir));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(QStringLiteral("%1 cannot be written").arg(ini.fileName()));
    const QByteArray text(testsupport::DemoIniText);
    // The write may only reach QFile's buffer, so flush() is checked too; otherwise a full disk
    // could pass as success.
    if (ini.write(text) != text.size() || !ini.flush())
        return Status::failure(QStringLiteral("%1 cannot be written").arg(ini.fileName()));
    return Status::success();
}

// Relies on XDG_CONFIG_HOME as prepare() set it; the path is fixed here and later changes of the
// variable have no effect on this run.
InvoiceRun::InvoiceRun() : m_iniPath(iniPathIn(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"))))
{
    dateTexts(); // made before any timed phase
    m_port.setPreviewAnswer(ScriptedUiPort::PreviewAnswer::Print);
    installUi(&m_port);
    initialiseReportBuilder();
}

InvoiceRun::~InvoiceRun()
{
    // Runs before the members are destroyed, so the installed pointer is gone before `m_port` is.
    installUi(nullptr);
}

void InvoiceRun::open()
{
    Colvane(QStringLiteral(".Open"), ProcedureName, QStringLiteral("0"));
    Colvane(QStringLiteral(".Ini"), m_iniPath);
}

void InvoiceRun::printRecords(int count)
{
    // The command and column strings are built once, outside the loop, so that they add no work to
    // each record.
    const QString fld = QStringLiteral(".Fld");
    const QString print = QStringLiteral(".Print");
    const QString columns[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                               QStringLiteral("4")};
    for (int n = 1; n <= count; ++n) {
        const InvoiceTexts t = invoiceTexts(n);
        Colvane(fld, t.invoiceNo, columns[0]);
        Colvane(fld, t.date, columns[1]);
        Colvane(fld, t.amount, columns[2]);
        Colvane(fld, t.hidden, columns[3]);
        Colvane(print);
    }
}

void InvoiceRun::preview()
{
    Colvane(QStringLiteral(".Preview"));
}

void InvoiceRun::generate(int records)
{
    open();
    printRecords(records);
    preview();
}

void InvoiceRun::flush()
{
    Colvane(QStringLiteral(".Flush"));
}

void InvoiceRun::close()
{
    Colvane(QStringLiteral(".Close"));
}

int InvoiceRun::previewPages() const
{
    // Looks at the latest preview event only; 0 means that no preview has been recorded.
    const QList<QJsonObject> previews = m_port.events(QStringLiteral("preview"));
    return previews.isEmpty() ? 0 : previews.last().value(QStringLiteral("pages")).toInt();
}

QStringList InvoiceRun::stopMessages() const
{
    QStringList out;
    for (const QJsonObject& e : m_port.events(QStringLiteral("message")))
        if (e.value(QStringLiteral("icon")).toString() == QLatin1String("stop"))
            out.append(e.value(QStringLiteral("text")).toString());
    return out;
}

} // namespace colvane::bench
