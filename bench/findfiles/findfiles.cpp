// findfiles [-i] [-e] [-r REPLACEMENT | -p REPLACEMENT] PATTERN WHERE: runs
// one find in files (with -r a replace all, with -p its preview) as the
// editor window starts it, with one scanner per processor, and writes the
// result text that the result view would show to standard output.
//   -i  ignore case
//   -e  PATTERN is a regular expression (REPLACEMENT may refer to its groups)

#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "editor/grep/FileGrep.h"
#include "editor/grep/Grep.h"
#include "editor/grep/WherePlan.h"
#include "text/storage/GrepSnapshot.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: findfiles [-i] [-e] [-r REPLACEMENT | -p REPLACEMENT] PATTERN WHERE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    auto request = std::make_shared<Grep>();
    request->options = SearchRequest::CaseSensitive;
    request->kind = SearchRequest::FindAll;
    request->status = Grep::InFiles;
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1Char('-'))) {
        const QString flag = arguments.takeFirst();
        if (flag == QLatin1String("-i")) {
            request->options &= ~SearchRequest::CaseSensitive;
        } else if (flag == QLatin1String("-e")) {
            request->options |= SearchRequest::RegularExpression;
        } else if ((flag == QLatin1String("-r") || flag == QLatin1String("-p")) && !arguments.isEmpty()) {
            request->kind = flag == QLatin1String("-r") ? SearchRequest::ReplaceAll : SearchRequest::PreviewAll;
            request->replacement = arguments.takeFirst();
        } else {
            return usage();
        }
    }
    if (arguments.size() != 2)
        return usage();
    request->pattern = arguments[0];
    request->where = arguments[1];
    request->baseFolder = QCoreApplication::applicationDirPath();
    // A place that is not there would be a run over nothing, timed as fast.
    const WherePlan plan = WherePlan::parse(request->where, request->baseFolder);
    if (!plan.missing.isEmpty() || plan.targets.isEmpty()) {
        std::fprintf(stderr, "findfiles: cannot open %s: no such file or folder\n",
                     qPrintable(plan.missing.isEmpty() ? request->where : plan.missing.join(QLatin1String(", "))));
        return 2;
    }
    for (const WherePlan::Target& target : plan.targets)
        BenchContext::requireReadable("findfiles", target.path, target.folder);
    // The standard output is the result text a peer's hits are compared with.
    BenchContext::print(request->where, QStringLiteral("rg, grep -r, ugrep (findfiles/run_peers)"), stderr);

    QPointer<FileGrep> run = new FileGrep(request, {}, nullptr);
    QObject::connect(run, &FileGrep::found, &app, [](const QSharedPointer<GrepSnapshot>& piece) {
        const QByteArray text = piece->text();
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    });
    // The run deletes itself once its last piece is out.
    QObject::connect(run, &QObject::destroyed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    run->start();
    app.exec();
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
