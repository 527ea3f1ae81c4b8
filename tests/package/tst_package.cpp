// SPDX-License-Identifier: MIT
// The product as a user installs it: the programs' own answers on a terminal; an install
// into a staging folder (DESTDIR) used by a separate C++17 CMake project, a C program built
// with pkg-config and the Python example, each printing a PDF read back with pdftotext; the
// library's exports against packaging/libcolvane0.symbols; the demo program built on the
// library with no builder of its own; and the four Debian packages
// built by CPack, checked by lintian and installed with apt-get into a throwaway root
// (tests/package/installroot.sh), never into the machine's own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <unistd.h>

namespace {
// Runs programs as child processes and judges them by exit status and captured text. Commands go
// through runProgram, which hands back a Ran; describe turns that into a failure message, and
// pdfText uses it to read a PDF back. The test slots share no state: each makes its own temporary
// folder if it writes files, and those that need outside tools ask missingTool first and skip when
// one is absent. Within stagedInstall and debianPackages the order matters, since later steps use
// what the first one installed or packed. Paths and the version come from COLVANE_ macros, so one
// particular build is tested.
struct Ran
{
    // Stays -1 when the program did not start, ran out of time or crashed, so a comparison with 0
    // or 1 cannot succeed by accident.
    int exitCode = -1;
    QString out;
    // Holds the program's standard error, or runProgram's own message when there was no complete
    // run.
    QString err;
};

// Blocks until the program ends or timeoutMs is over (two minutes unless the caller says
// otherwise). The arguments go to the program as a list with no shell between, so paths need no
// quoting. An empty folder leaves the child in the test's own working directory. Failures are
// reported through the returned Ran, and the caller has to check exitCode.
Ran runProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               const QString& folder = {}, int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(env);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Ran ran;
    // Starting is waited for separately, so that a program that cannot be run is reported with its
    // name and Qt's reason instead of as a timeout.
    if (!process.waitForStarted(30000)) {
        ran.err = program + QStringLiteral(": ") + process.errorString();
        return ran;
    }
    // Ends the child's standard input: a program that reads it sees the end of the file rather
    // than waiting until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // After kill() the child still has to be reaped, or QProcess would be destroyed while its
        // process is running. Output gathered so far is dropped.
        process.waitForFinished();
        ran.err = program + QStringLiteral(" did not finish");
        return ran;
    }
    // After a crash exitCode() means nothing, so the crash is mapped to the same -1 as a failed
    // start.
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.out = QString::fromUtf8(process.readAllStandardOutput());
    ran.err += QString::fromUtf8(process.readAllStandardError());
    return ran;
}

// The two texts go in with one arg() call, which fills %2 and %3 in a single pass; a percent sign
// and digit in the program's output is therefore not taken for a place marker.
QString describe(const Ran& ran)
{
    return QStringLiteral("exit %1\n%2\n%3").arg(ran.exitCode).arg(ran.out, ran.err);
}

// pdftotext's text of the whole file, whitespace runs as single blanks.
QString pdfText(const QString& pdf)
{
    // -layout keeps the cells of a table row on one line, so that after simplified() a row reads
    // as its cells with single blanks between them; the final "-" sends the text to standard
    // output.
    const Ran ran = runProgram(QStringLiteral("pdftotext"),
                               {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // The fallback text holds none of the words the callers look for, so their check fails and
    // prints it as the reason.
    return ran.exitCode == 0 ? ran.out.simplified() : QStringLiteral("(pdftotext failed)");
}

// Returns the first of the tools that is not on the PATH, or an empty string when all are there;
// callers skip their test on a non-empty answer.
QString missingTool(const QStringList& tools)
{
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    return {};
}
} // namespace

// QtTest runs the private slots in the order they are declared and calls terminalAnswers once for
// each row of terminalAnswers_data. QVERIFY, QCOMPARE and QSKIP return from the slot they stand
// in, so a slot's later steps can count on its earlier ones.
class TestPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminalAnswers_data();
    void terminalAnswers();
    void stagedInstall();
    void exportedSymbols();
    void demoUsesTheLibrary();
    void debianPackages();
};

// The expected exit code also picks the stream: with 0 the first line is looked for on standard
// output, with anything else on standard error.
void TestPackage::terminalAnswers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstLine"); // of standard output, or of standard error
    const QString demo = QStringLiteral(COLVANE_DEMO_PATH);
    const QString run = QStringLiteral(COLVANE_RUN_PATH);
    QTest::newRow("demo --version")
        << demo << QStringList{"--version"} << 0 << "colvane " COLVANE_VERSION;
    QTest::newRow("demo --help") << demo << QStringList{"--help"} << 0
                                 << "Usage: colvane [--help | --version]";
    QTest::newRow("demo without a display")
        << demo << QStringList{} << 1
        << "colvane: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in "
           "a desktop session";
    QTest::newRow("colvane-run --version")
        << run << QStringList{"--version"} << 0 << "colvane-run " COLVANE_VERSION;
}

void TestPackage::terminalAnswers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, firstLine);
    // The child must not inherit the display or platform plugin of whoever runs the tests, or the
    // row without a display would depend on the machine.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const Ran ran = runProgram(program, arguments, env);
    QCOMPARE(ran.exitCode, exitCode);
    const QString shown = exitCode == 0 ? ran.out : ran.err;
    QCOMPARE(shown.split(QLatin1Char('\n')).first(), firstLine);
    // split() hands back the whole text when it has no line break, so the comparison above would
    // not notice a missing line end; this one does.
    QCOMPARE(shown.count(QLatin1Char('\n')) >= 1, true);
    if (exitCode != 0)
        QCOMPARE(ran.err.trimmed().count(QLatin1Char('\n')), 0); // one plain line, nothing else
}

// Installs once, then uses that one installation from three sides: CMake, pkg-config and Python.
// Python is looked for only at the third step, so a machine without it still runs the first two
// before the slot is reported as skipped.
void TestPackage::stagedInstall()
{
    if (const QString tool = missingTool({QStringLiteral("pdftotext"), QStringLiteral("pkg-config"),
                                          QStringLiteral("cc"), QStringLiteral("cmake")});
        !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stage = dir.filePath(QStringLiteral("stage"));
    const QString prefix = stage + QStringLiteral("/usr");
    const QString libDir = prefix + QStringLiteral("/" COLVANE_INSTALL_LIBDIR);

    QProcessEnvironment installEnv = QProcessEnvironment::systemEnvironment();
    // DESTDIR is put in front of the prefix, so the files land in stage/usr while the install
    // itself is told /usr. The pkg-config check further down relies on that difference.
    installEnv.insert(QStringLiteral("DESTDIR"), stage);
    const Ran installed =
        runProgram(QStringLiteral("cmake"),
                   {QStringLiteral("--install"), QStringLiteral(COLVANE_BINARY_DIR),
                    QStringLiteral("--prefix"), QStringLiteral("/usr")},
                   installEnv);
    QVERIFY2(installed.exitCode == 0, qPrintable(describe(installed)));
    // The paths are relative to the prefix and double as the failure message, so a missing file is
    // named directly.
    for (const char* path :
         {"/bin/colvane", "/bin/colvane-run", "/include/colvane/colvane.h",
          "/include/colvane/Colvane", "/" COLVANE_INSTALL_LIBDIR "/libcolvane.so",
          "/" COLVANE_INSTALL_LIBDIR "/libcolvane.so.0",
          "/" COLVANE_INSTALL_LIBDIR "/cmake/Colvane/ColvaneConfig.cmake",
          "/" COLVANE_INSTALL_LIBDIR "/pkgconfig/colvane.pc",
          "/" COLVANE_PYTHON_DIR "/colvane/__init__.py", "/share/man/man1/colvane-run.1.gz",
          "/share/man/man1/colvane.1.gz", "/share/man/man3/colvane.3.gz",
          "/share/applications/colvane.desktop", "/share/icons/hicolor/scalable/apps/colvane.svg",
          "/share/doc/colvane/copyright", "/share/doc/libcolvane0/copyright",
          "/share/doc/libcolvane-dev/copyright", "/share/doc/python3-colvane/copyright"})
        QVERIFY2(QFile::exists(prefix + QLatin1String(path)), path);

    // The programs built against the staged files run with the staged library.
    QProcessEnvironment runEnv = QProcessEnvironment::systemEnvironment();
    // The loader has to be told of the staging folder, which is not among the places it searches
    // by itself.
    runEnv.insert(QStringLiteral("LD_LIBRARY_PATH"), libDir);
    // An empty configuration folder of its own keeps the settings of the user running the tests
    // out of the result.
    runEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // CUPS is pointed at a socket in the temporary folder that nothing here creates, so the
    // machine's printers play no part.
    runEnv.insert(QStringLiteral("CUPS_SERVER"), dir.filePath(QStringLiteral("no-cups.sock")));
    runEnv.remove(QStringLiteral("QT_QPA_PLATFORM")); // the library picks offscreen itself
    // The C program and python3 are compiled without the sanitizer, yet load a library that needs
    // its runtime; preloading puts the runtime in place before the library.
    if (!QStringLiteral(COLVANE_SANITIZER_PRELOAD).isEmpty())
        runEnv.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(COLVANE_SANITIZER_PRELOAD));

    // 1. A separate CMake project that only does find_package(Colvane).
    const QString consumerBuild = dir.filePath(QStringLiteral("consumer"));
    // CMAKE_PREFIX_PATH makes find_package look in the staged usr folder. Configuring and building
    // use the ordinary environment; runEnv is kept for the finished programs.
    const Ran configured = runProgram(
        QStringLiteral("cmake"),
        {QStringLiteral("-S"), QStringLiteral(COLVANE_SOURCE_DIR "/tests/package/consumer"),
         QStringLiteral("-B"), consumerBuild, QStringLiteral("-DCMAKE_PREFIX_PATH=") + prefix});
    QVERIFY2(configured.exitCode == 0, qPrintable(describe(configured)));
    const Ran built =
        runProgram(QStringLiteral("cmake"), {QStringLiteral("--build"), consumerBuild});
    QVERIFY2(built.exitCode == 0, qPrintable(describe(built)));
    // The PDF's name is relative, so the working folder decides where it lands: in the temporary
    // folder, where pdfText looks for it. The C and Python runs below do the same.
    const Ran cxx = runProgram(consumerBuild + QStringLiteral("/consumer"),
                               {QStringLiteral("cxx.pdf")}, runEnv, dir.path());
    QVERIFY2(cxx.exitCode == 0, qPrintable(describe(cxx)));
    const QString cxxText = pdfText(dir.filePath(QStringLiteral("cxx.pdf")));
    // The second text is the heading row followed by the first data row, joined by simplified();
    // its umlaut also shows that non-ASCII text survives the way into the PDF and back.
    QVERIFY2(cxxText.contains(QLatin1String("Consumer report")) &&
                 cxxText.contains(QStringLiteral("Article Price Grüner Tee 4.20")),
             qPrintable(cxxText));

    // 2. A C program compiled with cc $(pkg-config --cflags --libs colvane). colvane.pc
    // names the prefix it was installed under; the staging folder is its system root.
    QProcessEnvironment pcEnv = QProcessEnvironment::systemEnvironment();
    pcEnv.insert(QStringLiteral("PKG_CONFIG_PATH"), libDir + QStringLiteral("/pkgconfig"));
    // Asked before the system root is set, so that the answer is the prefix as recorded in
    // colvane.pc. The exit code needs no check of its own: a failure leaves the output empty and
    // the comparison fails.
    const Ran pcPrefix =
        runProgram(QStringLiteral("pkg-config"),
                   {QStringLiteral("--variable=prefix"), QStringLiteral("colvane")}, pcEnv);
    QCOMPARE(pcPrefix.out.trimmed(), QStringLiteral("/usr"));
    // With this, pkg-config puts the staging folder in front of the paths it prints: an include
    // folder under /usr becomes the same folder under stage/usr. Without it the compiler would
    // look in the machine's own /usr.
    pcEnv.insert(QStringLiteral("PKG_CONFIG_SYSROOT_DIR"), stage);
    const Ran flags = runProgram(
        QStringLiteral("pkg-config"),
        {QStringLiteral("--cflags"), QStringLiteral("--libs"), QStringLiteral("colvane")}, pcEnv);
    QVERIFY2(flags.exitCode == 0, qPrintable(describe(flags)));
    const QString cProgram = dir.filePath(QStringLiteral("cprogram"));
    // With -Wall and -Werror under C99, a warning in the program or in a header it includes from
    // outside the system folders stops the test.
    QStringList ccArguments = {
        QStringLiteral("-std=c99"), QStringLiteral("-Wall"),
        QStringLiteral("-Werror"),  QStringLiteral(COLVANE_SOURCE_DIR "/tests/package/cprogram.c"),
        QStringLiteral("-o"),       cProgram};
    // The flags come after the source file because a linker may drop a library named before the
    // code that needs it. Splitting gives cc each flag as an argument of its own.
    ccArguments += flags.out.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const Ran compiled = runProgram(QStringLiteral("cc"), ccArguments);
    QVERIFY2(compiled.exitCode == 0, qPrintable(describe(compiled)));
    const Ran c = runProgram(cProgram, {QStringLiteral("c.pdf")}, runEnv, dir.path());
    QVERIFY2(c.exitCode == 0, qPrintable(describe(c)));
    // The program is given the bare name c.pdf, yet the event must carry the full path, which is
    // filled in for %1. The raw string keeps the quotes of the JSON as they are printed.
    QVERIFY2(
        c.out.contains(QStringLiteral(R"({"event":"print-job","printer":"%1","pages":1,"ok":true})")
                           .arg(dir.filePath(QStringLiteral("c.pdf")))),
        qPrintable(c.out));
    const QString cText = pdfText(dir.filePath(QStringLiteral("c.pdf")));
    QVERIFY2(cText.contains(QLatin1String("C report")) &&
                 cText.contains(QLatin1String("Customer Harbour Supplies")),
             qPrintable(cText));

    // 3. The Python example from the installed package.
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("python3 is not installed");
    // Starts from runEnv, so the library path, the configuration folder, the CUPS setting and a
    // sanitizer preload hold for Python as well.
    QProcessEnvironment pyEnv = runEnv;
    pyEnv.insert(QStringLiteral("PYTHONPATH"), prefix + QStringLiteral("/" COLVANE_PYTHON_DIR));
    // Keeps Python from writing __pycache__ folders into the staged tree.
    pyEnv.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    const QString examples = prefix + QStringLiteral("/share/doc/python3-colvane/examples/");
    const Ran py = runProgram(QStringLiteral("/usr/bin/python3"),
                              {examples + QStringLiteral("invoice_list.py"),
                               examples + QStringLiteral("invoices.csv"), QStringLiteral("py.pdf")},
                              pyEnv, dir.path());
    QVERIFY2(py.exitCode == 0, qPrintable(describe(py)));
    const QString pyText = pdfText(dir.filePath(QStringLiteral("py.pdf")));
    QVERIFY2(pyText.contains(QLatin1String("Invoice list")) &&
                 pyText.contains(QStringLiteral("INV-1003 Café Central 2026-11-09 430.50")),
             qPrintable(pyText));
}

// Exactly the symbols that packaging/libcolvane0.symbols lists leave the library, each under
// the version it names (COLVANE_0, or COLVANE_PRIVATE_0 for the demo program's); a change of
// the ABI shows here first (docs/abi.md).
void TestPackage::exportedSymbols()
{
    if (const QString tool = missingTool({QStringLiteral("nm")}); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    // --dynamic reads the table the loader uses, and --defined-only leaves out what the library
    // itself imports.
    const Ran nm = runProgram(QStringLiteral("nm"),
                              {QStringLiteral("--dynamic"), QStringLiteral("--defined-only"),
                               QStringLiteral(COLVANE_LIBRARY_PATH)});
    QVERIFY2(nm.exitCode == 0, qPrintable(describe(nm)));
    QStringList exported;
    for (const QString& line : nm.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line is address, type and name, so the name starts at the third field. nm marks a
        // default version with "@@" where the symbols file has "@": "colvane_init@@COLVANE_0"
        // becomes "colvane_init@COLVANE_0".
        QString symbol =
            line.section(QLatin1Char(' '), 2).replace(QStringLiteral("@@"), QStringLiteral("@"));
        // A version node that nm prints without a version is doubled to match the file's spelling:
        // COLVANE_0 becomes COLVANE_0@COLVANE_0.
        if (!symbol.contains(QLatin1Char('@'))) // the version's own symbol
            symbol += QLatin1Char('@') + symbol;
        exported << symbol;
    }
    // Both lists are sorted because nm and the file need not agree on the order. As lists rather
    // than sets they also differ when a symbol appears twice.
    exported.sort();

    QFile symbolsFile(QStringLiteral(COLVANE_SOURCE_DIR "/packaging/libcolvane0.symbols"));
    QVERIFY(symbolsFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList listed;
    // In a Debian symbols file the symbols stand on lines that begin with a blank, unlike the
    // package heading. The first word is the symbol with its version node; the package version
    // after it is cut off.
    for (const QString& line : QString::fromUtf8(symbolsFile.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char(' ')))
            listed << line.trimmed().section(QLatin1Char(' '), 0, 0);
    listed.sort();
    QCOMPARE(exported, listed);
}

// The demo program is built on libcolvane.so.0 (it NEEDs it and imports its entry points)
// and links no builder, engine, printing, preview or UI port of its own: none of their
// classes has code in it (the build's program still has its symbols; the installed one is
// checked by installroot.sh).
void TestPackage::demoUsesTheLibrary()
{
    if (const QString tool = missingTool({QStringLiteral("nm"), QStringLiteral("readelf")});
        !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    const QString demo = QStringLiteral(COLVANE_DEMO_PATH);
    const Ran dynamic = runProgram(QStringLiteral("readelf"), {QStringLiteral("-d"), demo});
    QVERIFY2(dynamic.exitCode == 0, qPrintable(describe(dynamic)));
    // The pattern asks for the full name with its major number, so a program linked to a
    // libcolvane with another ABI number does not match.
    QVERIFY2(dynamic.out.contains(QRegularExpression(
                 QStringLiteral("\\(NEEDED\\) +Shared library: \\[libcolvane\\.so\\.0\\]"))),
             qPrintable(dynamic.out));

    // Undefined dynamic symbols are the ones the loader must find in a library. Demangled, a C++
    // name shows its parameter types, so a changed signature fails here too, and the part after
    // "@" shows which version node it is bound to.
    const Ran imported = runProgram(QStringLiteral("nm"), {QStringLiteral("--dynamic"),
                                                           QStringLiteral("--undefined-only"),
                                                           QStringLiteral("--demangle"), demo});
    QVERIFY2(imported.exitCode == 0, qPrintable(describe(imported)));
    for (const char* entry : {"colvane_init@COLVANE_0", "colvane_shutdown@COLVANE_0",
                              "colvane::Colvane(QString const&, std::optional<QString> const&, "
                              "std::optional<QString> const&)@COLVANE_0",
                              "colvane::privateabi::previewOutcome()@COLVANE_PRIVATE_0"})
        QVERIFY2(imported.out.contains(QLatin1String(entry)), entry);

    // Without --dynamic nm reads the full symbol table, which also lists functions that are not
    // exported. A stripped program has none, hence the check for the demo's own BrowseWindow:
    // without it, the search below would succeed on an empty list.
    const Ran defined = runProgram(QStringLiteral("nm"), {QStringLiteral("--defined-only"),
                                                          QStringLiteral("--demangle"), demo});
    QVERIFY2(defined.exitCode == 0, qPrintable(describe(defined)));
    QVERIFY2(defined.out.contains(QLatin1String("colvane::BrowseWindow::")),
             "the demo program has no symbols to check");
    // One class or entry of each part that only the library may hold.
    for (const char* inside :
         {"colvane::Colvane(",
          "colvane::RunState::", "colvane::ReportEngine::", "colvane::Paginator::",
          "colvane::PageStore::", "colvane::PdfJobWriter::", "colvane::CupsPrinter::",
          "colvane::QtUiPort::", "colvane::PreviewWindow::", "colvane::ObservedUiPort::"}) {
        // Gathers the offending lines so that the failure can show them, five at most. Symbols the
        // demo merely imports are not in this list, because --defined-only left them out.
        QStringList found;
        for (const QString& line : defined.out.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String(inside)))
                found << line;
        QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 5).join(QLatin1Char('\n'))));
    }
}

// Goes from cheap to costly: pack, compare dependencies, run lintian, then install. Without root
// the slot ends as skipped, but only after the first three have been checked.
void TestPackage::debianPackages()
{
#ifdef COLVANE_SANITIZE_BUILD
    QSKIP("the Debian packages are built from the default preset; a sanitizer build is no product");
#endif
    if (const QString tool = missingTool(
            {QStringLiteral("cpack"), QStringLiteral("dpkg-shlibdeps"), QStringLiteral("lintian")});
        !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString debs = dir.filePath(QStringLiteral("debs"));
    const Ran packed = runProgram(QStringLiteral("cpack"),
                                  {QStringLiteral("-G"), QStringLiteral("DEB"),
                                   QStringLiteral("-B"), debs, QStringLiteral("--config"),
                                   QStringLiteral(COLVANE_BINARY_DIR "/CPackConfig.cmake")},
                                  QProcessEnvironment::systemEnvironment(), dir.path(), 240000);
    QVERIFY2(packed.exitCode == 0, qPrintable(describe(packed)));

    // Package, what it must depend on (run-time loads included), what it must not.
    struct Expected
    {
        // The file name as CPack must produce it, version and architecture included.
        const char* file;
        // Each entry is a bare package name, which accepts any version condition, or a name with
        // its condition, which must match exactly.
        QStringList depends;
        // Texts that must not occur anywhere in the Depends field.
        QStringList notDepends;
    };
    // The development and demo packages are tied to exactly this version of the library, the
    // Python one to this version or a later one. libcolvane0 has to stay first, because
    // files.first() below stands for it.
    const QList<Expected> expected = {
        {"libcolvane0_" COLVANE_VERSION "_amd64.deb",
         {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libcups2", "fonts-liberation",
          "fonts-dejavu-core", "libc6"},
         {"libcolvane0"}},
        {"libcolvane-dev_" COLVANE_VERSION "_amd64.deb",
         {"libcolvane0 (= " COLVANE_VERSION ")"},
         {}},
        {"python3-colvane_" COLVANE_VERSION "_all.deb",
         {"python3:any", "libcolvane0 (>= " COLVANE_VERSION ")"},
         {"libqt6core6"}},
        {"colvane_" COLVANE_VERSION "_amd64.deb",
         {"libcolvane0 (= " COLVANE_VERSION ")", "libqt6core6"},
         {}},
    };
    QStringList files;
    for (const Expected& package : expected) {
        const QString deb = debs + QLatin1Char('/') + QLatin1String(package.file);
        // On failure the message lists what the folder does hold, which shows a wrong name or
        // version at once.
        QVERIFY2(QFile::exists(deb), qPrintable(QDir(debs).entryList().join(QLatin1Char(' '))));
        files << deb;
        const Ran depends = runProgram(QStringLiteral("dpkg-deb"),
                                       {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
        QCOMPARE(depends.exitCode, 0);
        const QStringList got = depends.out.trimmed().split(QStringLiteral(", "));
        // A wanted name matches an entry that is equal to it or goes on with " (": "libc6" accepts
        // "libc6 (>= ...)" but not "libc6-dev".
        for (const QString& want : package.depends)
            QVERIFY2(got.contains(want) ||
                         std::any_of(got.begin(), got.end(),
                                     [&](const QString& d) {
                                         return d.startsWith(want + QStringLiteral(" ("));
                                     }),
                     qPrintable(QLatin1String(package.file) + QStringLiteral(": ") + depends.out));
        // Here a plain search of the whole field is used, which is stricter: a longer package name
        // that contains the unwanted one is refused as well.
        for (const QString& unwanted : package.notDepends)
            QVERIFY2(!depends.out.contains(unwanted),
                     qPrintable(QLatin1String(package.file) + QStringLiteral(": ") + depends.out));
    }
    // Only the exit code counts: dpkg-deb must be able to unpack the control archive of
    // libcolvane0.
    const Ran control =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--ctrl-tarfile"), files.first()});
    QCOMPARE(control.exitCode, 0);

    // --fail-on turns errors and warnings into a failing exit code; --pedantic adds lesser
    // remarks, which are printed but do not fail the run.
    const Ran lintian =
        runProgram(QStringLiteral("lintian"),
                   QStringList{QStringLiteral("--pedantic"), QStringLiteral("--fail-on"),
                               QStringLiteral("error,warning")} +
                       files,
                   QProcessEnvironment::systemEnvironment(), dir.path(), 240000);
    QVERIFY2(lintian.exitCode == 0, qPrintable(describe(lintian)));
    // Looks for the tags in the text as well, so the result does not hang on the exit code alone.
    QVERIFY2(!lintian.out.contains(QLatin1String("E: ")) &&
                 !lintian.out.contains(QLatin1String("W: ")),
             qPrintable(lintian.out));

    // apt-get install, the three ways of use, apt-get purge: in a throwaway root.
    if (::geteuid() != 0)
        QSKIP("installing the packages into a throwaway root needs root (an overlay mount in a "
              "private mount namespace)");
    if (const QString tool = missingTool({QStringLiteral("unshare"), QStringLiteral("apt-get")});
        !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    // The private mount namespace confines the script's mounts to the script and its children, and
    // they vanish when it ends. The script receives the folder of packages, the folder for the
    // root and the source tree, and has five minutes.
    const Ran installed = runProgram(
        QStringLiteral("unshare"),
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
         QStringLiteral("sh"), QStringLiteral(COLVANE_SOURCE_DIR "/tests/package/installroot.sh"),
         debs, dir.filePath(QStringLiteral("root")), QStringLiteral(COLVANE_SOURCE_DIR)},
        QProcessEnvironment::systemEnvironment(), dir.path(), 300000);
    QVERIFY2(installed.exitCode == 0, qPrintable(describe(installed)));
    // The script must also have printed this text, so an exit with status 0 before that point does
    // not count as success.
    QVERIFY2(installed.out.contains(QLatin1String("ok: nothing left behind")),
             qPrintable(describe(installed)));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
