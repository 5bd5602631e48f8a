// editbench MODE ARGS...: speed figures of the editor core, one "name value"
// line per figure. Modes: type FILE [COUNT], carets N, terminal ARGS...,
// history-find LINES PATTERN [literal], replace-all, find-count and lines (EditBenchSearch.cpp), save FILE.

#include "BenchContext.h"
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
                 "       editbench history-find LINES PATTERN [literal]\n"
                 "       editbench replace-all FILE PATTERN REPLACEMENT [literal|word|regex|iregex]\n"
                 "       editbench find-count FILE PATTERN literal|word|regex|iregex [digest]\n"
                 "       editbench lines sort|unique|reverse|join FILE [OUT]\n"
                 "       editbench save FILE\n");
    return 2;
}

// What run_peers sets beside each mode that reads a file.
QString peersOf(const QString& mode, const QStringList& arguments)
{
    if (mode == QLatin1String("replace-all"))
        return QStringLiteral("sed (editor/run_peers)");
    if (mode == QLatin1String("history-find"))
        return QStringLiteral("grep (editor/run_history_find)");
    if (mode == QLatin1String("find-count"))
        return QStringLiteral("rg -o -i -w -F, pcre2grep -o (editor/run_peers)");
    if (mode == QLatin1String("lines")) {
        const QString type = arguments.value(0);
        if (type == QLatin1String("join"))
            return QString();
        return type == QLatin1String("reverse") ? QStringLiteral("tac (editor/run_reverse, editor/run_peers)")
               : type == QLatin1String("unique") ? QStringLiteral("sort -u (editor/run_peers)")
                                                 : QStringLiteral("sort (editor/run_peers)");
    }
    return QString();
}

// Prints the corpus, load and peers; a mode's file that cannot be read ends
// the run here with the reason.
void printContext(const QString& mode, const QStringList& arguments)
{
    const QStringList readers{QStringLiteral("type"), QStringLiteral("replace-all"), QStringLiteral("find-count"),
                              QStringLiteral("lines"), QStringLiteral("save")};
    const int fileAt = mode == QLatin1String("lines") ? 1 : 0;
    if (!readers.contains(mode) || arguments.size() <= fileAt) {
        BenchContext::print(QStringLiteral("generated text"), peersOf(mode, arguments));
        return;
    }
    BenchContext::requireReadable("editbench", arguments.at(fileAt));
    BenchContext::print(BenchContext::describe(arguments.at(fileAt)), peersOf(mode, arguments));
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
    printContext(mode, arguments);
    if (mode == QLatin1String("type"))
        return runTypeBench(arguments);
    if (mode == QLatin1String("carets"))
        return runCaretsBench(arguments);
    if (mode == QLatin1String("terminal"))
        return runTerminalBench(arguments);
    if (mode == QLatin1String("history-find"))
        return runHistoryFindBench(arguments);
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
