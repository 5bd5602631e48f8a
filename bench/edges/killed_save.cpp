// killed_save: a hard-linked file loaded as the editor loads a big file, one
// character typed, saved, and the saving process killed (SIGKILL) at each
// step of the save: the file must hold the old or the new text whole under
// both names, or its save must be found cut short and put right from the
// whole copy; the next start must leave nothing behind. Prints one verdict
// line: "edge 03-killed-save ok" or "edge 03-killed-save lost: WHAT".

#include "ChunkLoader.h"
#include "app/ProcessSetup.h"
#include "text/storage/CSuperBuffer64.h"
#include "text/storage/FileRewriter.h"
#include "text/storage/RangeWriter.h"
#include "text/storage/SaveJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

FileRewriter::Step stopAt = FileRewriter::Step::NewTextWritten;
int stopChannel = -1;

void stopAtStep(FileRewriter::Step step)
{
    if (step != stopAt)
        return;
    const char stopped = 's';
    if (::write(stopChannel, &stopped, 1) == 1) {
        for (;;)
            ::pause();
    }
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The child loads, types and saves; the parent kills it at the step.
bool saveAndKill(const QString& path, FileRewriter::Step step)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        stopChannel = channel[1];
        stopAt = step;
        FileRewriter::setStepHook(stopAtStep);
        CSuperBuffer64 storage(nullptr);
        QString error;
        ChunkLoader loader(ChunkLoader::Mode::Serial);
        if (!loader.load(storage, path, &error))
            ::_exit(1);
        storage.applyChange(storage.describeChange(100, "x", 1, 0));
        RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
        ::_exit(0);
    }
    ::close(channel[1]);
    char stopped = 0;
    const bool reached = child > 0 && ::read(channel[0], &stopped, 1) == 1;
    ::close(channel[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return reached;
}

QString lost(const char* step, const QString& what)
{
    return QStringLiteral("killed at %1: %2").arg(QLatin1String(step), what);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("ARDVANE_PROFILES", QFile::encodeName(home.filePath(QStringLiteral("profiles"))));
    QByteArray old;
    for (int line = 0; old.size() < (24 << 20); ++line)
        old += "line " + QByteArray::number(line) + " of the hard-linked file\n";
    QByteArray typed = old;
    typed.insert(100, 'x');
    const struct {
        const char* name;
        FileRewriter::Step step;
    } steps[] = {
        {"the new text written", FileRewriter::Step::NewTextWritten},
        {"half the file written over", FileRewriter::Step::Overwriting},
        {"the file written over", FileRewriter::Step::Overwritten},
    };
    QString verdict;
    for (const auto& s : steps) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("hl.txt"));
        const QString other = folder.filePath(QStringLiteral("link.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(old) != old.size())
            return std::printf("edge 03-killed-save lost: cannot write the test file\n"), 1;
        file.close();
        ::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData());
        if (!saveAndKill(path, s.step)) {
            verdict = lost(s.name, QStringLiteral("the save never got there"));
            break;
        }
        const QByteArray after = readAll(path);
        // The next start, and the next open of the file by its other name.
        const QList<SaveJournal::Record> cutShort = SaveJournal::clearLeftovers();
        const SaveJournal::Record record = SaveJournal::interruptedSaveOf(other);
        if (after != old && after != typed && record.path.isEmpty()) {
            verdict = lost(s.name, QStringLiteral("the file holds neither text and nothing says so"));
            break;
        }
        if (!record.path.isEmpty() && !SaveJournal::restore(record).isEmpty()) {
            verdict = lost(s.name, QStringLiteral("the whole copy could not be put back"));
            break;
        }
        if (!record.path.isEmpty() && (readAll(path) != typed || readAll(other) != typed)) {
            verdict = lost(s.name, QStringLiteral("the text put back is not the saved one"));
            break;
        }
        const QStringList left = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QStringList kept =
            QDir(SaveJournal::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (left.size() != 2 || !kept.isEmpty()) {
            verdict = lost(s.name, QStringLiteral("left behind: %1").arg((left + kept).join(QLatin1Char(' '))));
            break;
        }
    }
    if (verdict.isEmpty())
        std::printf("edge 03-killed-save ok\n");
    else
        std::printf("edge 03-killed-save lost: %s\n", verdict.toUtf8().constData());
    return verdict.isEmpty() ? 0 : 1;
}
