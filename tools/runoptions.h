#pragma once
// The command line of colvane-run: options and the optional script file ("-" or none:
// standard input). Parsing never exits; an unusable command line gives the reason.
#include "platform/status.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstddef>

namespace colvane {

struct RunOptions
{
    bool help = false;
    bool version = false;               // --version
    bool acceptPrinterSelection = true; // --printer-dialog accept|cancel
    bool printInPreview = false;        // --preview print|exit
    QString cupsPrinter;                // --printer NAME
    QString pdfFile;                    // --pdf FILE
    QString pagesFolder;                // --pages DIR
    QDateTime now;                      // --now "YYYY-MM-DD HH:MM:SS"; invalid = the clock
    QString scriptFile;                 // empty = standard input
    // --copies N, --page-range RANGE, --sides one|two-long|two-short: the choices confirmed
    // with the printer, as a printer selection would give them. The library checks the range.
    int copies = 0;             // 0: not given
    QString pageRange;          // as given, "1-3, 7"
    QString sides;              // "one", "two-long", "two-short"; empty: not given
    QString findText;           // --find TEXT: searched in every preview
    bool findMatchCase = false; // --find-match case|words|case-words
    bool findWholeWords = false;
    bool strict = false; // --strict: a call that showed a stop message ends the script (exit 2)
};

// The longest script line, in bytes before its line end; a longer one ends the script.
constexpr size_t MaxScriptLineBytes = 16 * 1024 * 1024;

// `arguments` without the program name.
Result<RunOptions> parseRunOptions(const QStringList& arguments);

QString usageText();

} // namespace colvane
