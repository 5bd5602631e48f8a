// editbench MODE ARGS...: speed figures of the editor core, one "name value"
// line per figure. Modes: type FILE [COUNT], carets N, terminal ARGS...,
// replace-all, find-count and lines (EditBenchSearch.cpp), save FILE.

#include "EditBenchModes.h"
#include "app/ProcessSetup.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: editbench type FILE [COUNT]\n"
                 "       editbench carets N\n"
                 "       editbench terminal ARGS...\n"
                 "       editbench replace-all FILE PATTERN REPLACEMENT [literal|word|regex|iregex]\n"
                 "       editbench find-count FILE PATTERN literal|word|regex|iregex [digest]\n"
                 "       editbench lines sort|unique|reverse FILE [OUT]\n"
                 "       editbench save FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    // The editor core makes pixmaps and fonts: a GUI application, offscreen
    // unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (arguments.isEmpty())
        return usage();
    const QString mode = arguments.takeFirst();
    if (mode == QLatin1String("type"))
        return runTypeBench(arguments);
    if (mode == QLatin1String("carets"))
        return runCaretsBench(arguments);
    if (mode == QLatin1String("terminal"))
        return runTerminalBench(arguments);
    if (mode == QLatin1String("replace-all"))
        return runReplaceAllBench(arguments);
    if (mode == QLatin1String("find-count"))
        return runFindCountBench(arguments);
    if (mode == QLatin1String("lines"))
        return runLinesBench(arguments);
    if (mode == QLatin1String("save"))
        return runSaveBench(arguments);
    return usage();
}
