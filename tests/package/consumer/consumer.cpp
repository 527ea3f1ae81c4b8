// SPDX-License-Identifier: MIT
// Prints a two-column report into the PDF file named by the first argument, through the
// C++ API; the C API starts and ends the library.
#include <colvane/Colvane>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2 || colvane_init(COLVANE_HEADLESS) != COLVANE_OK)
        return 3;
    colvane_set_pdf_file(argv[1]);
    using colvane::Colvane;
    Colvane(QStringLiteral(".Open"), QStringLiteral("Consumer report"), QStringLiteral("0"));
    Colvane(QStringLiteral(".XPos"), QStringLiteral("1"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Head"), QStringLiteral("Article"), QStringLiteral("1"));
    Colvane(QStringLiteral(".XPos"), QStringLiteral("60"), QStringLiteral("2"));
    Colvane(QStringLiteral(".Head"), QStringLiteral("Price"), QStringLiteral("2"));
    Colvane(QStringLiteral(".Fld"), QStringLiteral("Grüner Tee"), QStringLiteral("1"));
    Colvane(QStringLiteral(".Fld"), QStringLiteral("4.20"), QStringLiteral("2"));
    Colvane(QStringLiteral(".Print"));
    Colvane(QStringLiteral(".Flush"));
    Colvane(QStringLiteral(".Close"));
    const int status = colvane_shutdown();
    if (status != COLVANE_OK)
        std::fprintf(stderr, "%s\n", colvane_last_error());
    return status;
}
