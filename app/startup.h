// SPDX-License-Identifier: MIT
#pragma once
// The demo program's start-up and main code. ProgramStartup does everything that comes
// before MYKOVO, in its order: the Qt side (application name and icon), the main module,
// the library's start-up for a program with windows (colvane_init(COLVANE_WINDOWS): the
// report builder, the print preview as the UI port's REPORTPREVIEW, font substitutes, the
// default printer), REPORTNOTIFY installed into the builder, and IniFile. It needs the
// QApplication and lives until the browse window has closed; its destructor shuts the library
// down. runProgram is the whole program: application, start-up, MYKOVO.
#include <QString>

namespace colvane {

class ProgramStartup
{
public:
    ProgramStartup();
    ~ProgramStartup();
    ProgramStartup(const ProgramStartup&) = delete;
    ProgramStartup& operator=(const ProgramStartup&) = delete;

    // Empty when the library started; otherwise its reason (colvane_last_error), and the
    // program cannot go on.
    const QString& failure() const { return m_failure; }

private:
    QString m_failure;
};

// Returns the process exit status.
int runProgram(int argc, char** argv);

} // namespace colvane
