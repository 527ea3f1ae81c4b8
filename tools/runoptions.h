// SPDX-License-Identifier: MIT
#pragma once
// The command line of colvane-run: options and the optional script file ("-" or none:
// standard input). The options are the rows of platform/options.h that apply to colvane-run;
// parsing never exits; an unusable command line gives the reason.
#include "platform/status.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <cstddef>

namespace colvane {

struct RunOptions
{
    bool help = false;
    bool version = false;               // --version
    bool dumpForm = false;              // --dump-form
    bool acceptPrinterSelection = true; // --printer-dialog accept|cancel
    bool printInPreview = false;        // --preview print|exit
    QString cupsPrinter;                // --printer NAME
    QString pdfFile;                    // --pdf FILE
    QString scriptFile;                 // empty = standard input
    // The library's options given (name, value as colvane_set_option takes it), in the order
    // of the table; the last of a repeated option holds. The library checks what only it can
    // (a page range, a page folder).
    QList<QPair<QString, QString>> library;

    // The value given for the library option `name`; empty when it was not given.
    QString value(const char* name) const;
};

// The longest script line, in bytes before its line end; a longer one ends the script.
constexpr size_t MaxScriptLineBytes = 16 * 1024 * 1024;

// `arguments` without the program name.
Result<RunOptions> parseRunOptions(const QStringList& arguments);

QString usageText();

} // namespace colvane
