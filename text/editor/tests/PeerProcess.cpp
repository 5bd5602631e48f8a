/*
 * Runs one child process from start to finish, blocking without a timeout, and writes *output only
 * on success and *error only on failure.
 */
#include "text/editor/tests/PeerProcess.h"

#include <QProcess>

bool PeerProcess::run(const QString& program, const QStringList& arguments, const QByteArray& input,
                      QByteArray* output, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        *error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    process.write(input);
    // Peers such as tac read to the end of input, so without this the wait below would not end.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    *output = process.readAllStandardOutput();
    return true;
}
