// replace_links: Replace All in files over a folder that holds links to a
// file and to a folder outside it, with the shipped settings: the files
// outside must stay as they were and be listed as skipped, the file inside
// rewritten. Prints one verdict line: "edge 15-replace-links ok" or
// "edge 15-replace-links lost: WHAT".

#include "app/ProcessSetup.h"
#include "editor/grep/FileGrep.h"
#include "editor/grep/Grep.h"
#include "text/storage/GrepSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, which equals none of the texts compared in main, so
// a missing file fails its check too.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so one call per file builds the whole tree. The path must hold a
// slash: without one, left(-1) yields the whole path and a folder would take the file's name.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The two folders are siblings, so a search of the first reaches the second only through the
    // links made below.
    const QString chosen = dir.filePath(QStringLiteral("project"));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    if (!writeAll(chosen + "/own.txt", "old name\n") || !writeAll(outside + "/shared.txt", "old name\n") ||
        !writeAll(outside + "/lib/deep.txt", "old name\n"))
        return std::printf("edge 15-replace-links lost: cannot write the test tree\n"), 1;
    const auto link = [](const QString& target, const QString& name) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
    };
    // The folder "project" exists by now because own.txt was written into it; symlink makes no
    // parent folders. Each link keeps its target's name, so the deep file shows up as
    // project/lib/deep.txt.
    if (!link(outside + "/shared.txt", chosen + "/shared.txt") || !link(outside + "/lib", chosen + "/lib"))
        return std::printf("edge 15-replace-links lost: cannot make the links\n"), 1;

    auto request = std::make_shared<Grep>();
    request->pattern = QStringLiteral("old name");
    request->replacement = QStringLiteral("new name");
    request->options = SearchRequest::CaseSensitive;
    request->kind = SearchRequest::ReplaceAll;
    request->status = Grep::InFiles;
    request->where = chosen;
    request->baseFolder = chosen;
    QByteArray result;
    QPointer<FileGrep> run = new FileGrep(request, {}, nullptr);
    // Output arrives in pieces, and a file's name and its "[Skipped: " line are matched across a
    // line break, so the pieces are joined before the check.
    QObject::connect(run, &FileGrep::found, &app,
                     [&result](const QSharedPointer<GrepSnapshot>& piece) { result += piece->text(); });
    // Queued because a quit before exec() does nothing: should the run be destroyed inside
    // start(), the quit still waits for the event loop.
    QObject::connect(run, &QObject::destroyed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    run->start();
    // Returns once the run object is destroyed; the files are read only after that.
    app.exec();

    QString verdict;
    // The first failed check gives the verdict, so a changed outside file is reported ahead of an
    // unchanged inside one.
    if (readAll(outside + "/shared.txt") != "old name\n")
        verdict = QStringLiteral("a file outside the folder, reached by a file link, was rewritten");
    else if (readAll(outside + "/lib/deep.txt") != "old name\n")
        verdict = QStringLiteral("a file outside the folder, reached by a folder link, was rewritten");
    else if (readAll(chosen + "/own.txt") != "new name\n")
        verdict = QStringLiteral("the file inside the folder was not rewritten");
    else if (!result.contains("/shared.txt\n[Skipped: ") || !result.contains("/lib/deep.txt\n[Skipped: "))
        verdict = QStringLiteral("the files left alone are not listed as skipped");
    if (verdict.isEmpty())
        std::printf("edge 15-replace-links ok\n");
    else
        std::printf("edge 15-replace-links lost: %s\n", verdict.toUtf8().constData());
    return verdict.isEmpty() ? 0 : 1;
}
