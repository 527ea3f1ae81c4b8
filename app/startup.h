// SPDX-License-Identifier: MIT
#pragma once
// The demo program's start-up and main code. ProgramStartup does everything that comes
// before MYKOVO, in its order: the modules (main module, report builder, print preview,
// invoice browse), the Qt side (application name and icon, font substitutes, the UI port
// with REPORTPREVIEW, the default printer) and IniFile. It needs the QApplication and lives
// until the browse window has closed; its destructor shuts the builder down and removes the
// UI port. runProgram is the whole program: application, start-up, MYKOVO.
#include "ui/widgets/qtuiport.h"

namespace colvane {

class ProgramStartup
{
public:
    ProgramStartup();
    ~ProgramStartup();
    ProgramStartup(const ProgramStartup&) = delete;
    ProgramStartup& operator=(const ProgramStartup&) = delete;

private:
    QtUiPort m_uiPort;
};

// Returns the process exit status.
int runProgram(int argc, char** argv);

} // namespace colvane
