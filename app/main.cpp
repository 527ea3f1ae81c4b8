// SPDX-License-Identifier: MIT
// The demo program's entry point; start-up lives in app/startup.cpp. --help and --version
// answer on the terminal, and a start without a display says so on one line, before Qt
// looks for a platform.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs("Usage: colvane [--help | --version]\n"
                       "\n"
                       "The demonstration program of the Colvane report builder: an invoice\n"
                       "browse window whose two buttons print the invoice list, from the report\n"
                       "definition in Kovo.Ini (in the current folder) or from program calls,\n"
                       "with a print preview. It needs a desktop session (X11 or Wayland).\n"
                       "\n"
                       "  --help     show this text\n"
                       "  --version  show the version\n",
                       stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("colvane " COLVANE_VERSION "\n", stdout);
            return 0;
        }
    }
    if (!isSet("QT_QPA_PLATFORM") && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        std::fputs("colvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "start it in a desktop session\n",
                   stderr);
        return 1;
    }
    return colvane::runProgram(argc, argv);
}
