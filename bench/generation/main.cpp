// SPDX-License-Identifier: MIT
// bench_generation: the report-generation benchmark. Without arguments (or with suite
// options) it runs every measurement in fresh child processes of itself, beside the
// ReportLab peer, and prints a table of medians; "child ..." runs one measurement.
#include "bench/generation/childruns.h"
#include "bench/generation/suite.h"

#include <QFont>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    // Page drawing needs fonts but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QStringList arguments = application.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("child"))
        return colvane::bench::runChild(arguments.mid(1));
    return colvane::bench::runSuite(arguments);
}
