#pragma once
// The demo program's start-up and main code: the modules in their order (main module,
// report builder, print preview, invoice browse), the Qt side (application, UI port with
// REPORTPREVIEW, printers, font substitutes), IniFile, then MYKOVO; the builder is shut
// down when the browse window has closed. Returns the process exit status.
namespace colvane {

int runProgram(int argc, char** argv);

} // namespace colvane
