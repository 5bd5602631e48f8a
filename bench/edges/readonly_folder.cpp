// readonly_folder: a file the user may write, in a folder the user may not
// write, typed into and saved with the shipped settings: the file must then
// hold the new text, with nothing left beside it or in the profile. As root
// the save runs in a child that gives up root, since permission bits do not
// bind root. Prints one verdict line: "edge 08-readonly-folder ok" or
// "edge 08-readonly-folder lost: WHAT".

#include "app/ProcessSetup.h"
#include "text/storage/CSuperBuffer32.h"
#include "text/storage/RangeWriter.h"
#include "text/storage/SaveJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    QTemporaryDir place;
    ::chmod(QFile::encodeName(home.path()).constData(), 0777);
    ::chmod(QFile::encodeName(place.path()).constData(), 0755);
    qputenv("ARDVANE_PROFILES", QFile::encodeName(home.filePath(QStringLiteral("profiles"))));
    const QString folder = place.filePath(QStringLiteral("locked"));
    const QString path = folder + QStringLiteral("/notes.txt");
    QDir().mkpath(folder);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("old notes\n") != 10)
        return std::printf("edge 08-readonly-folder lost: cannot write the test file\n"), 1;
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0666);
    ::chmod(QFile::encodeName(folder).constData(), 0555);

    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        CSuperBuffer32 storage(nullptr);
        const QByteArray text = "new notes\nold notes\n";
        storage.applyChange(storage.describeChange(0, text.constData(), text.size(), 0));
        const QString error =
            RangeWriter(storage, QTextCodec::codecForName("UTF-8")).write(path, false, nullptr, 0, storage.length());
        if (!error.isEmpty())
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        const QString saves = SaveJournal::folder();
        ::_exit(!error.isEmpty() ? 1 : saves.isEmpty() || !namesIn(saves).isEmpty() ? 3 : 0);
    }
    int status = -1;
    if (child > 0)
        ::waitpid(child, &status, 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QString verdict;
    if (code == 2)
        verdict = QStringLiteral("the save could not run as an unprivileged user");
    else if (code == 1)
        verdict = QStringLiteral("the save was refused");
    else if (code == 3)
        verdict = QStringLiteral("the save left its copies in the profile");
    else if (code != 0)
        verdict = QStringLiteral("the save crashed");
    else if (readAll(path) != "new notes\nold notes\n")
        verdict = QStringLiteral("the file does not hold the saved text");
    else if (namesIn(folder) != QStringList{QStringLiteral("notes.txt")})
        verdict = QStringLiteral("left beside the file: %1").arg(namesIn(folder).join(QLatin1Char(' ')));
    if (verdict.isEmpty())
        std::printf("edge 08-readonly-folder ok\n");
    else
        std::printf("edge 08-readonly-folder lost: %s\n", verdict.toUtf8().constData());
    return verdict.isEmpty() ? 0 : 1;
}
