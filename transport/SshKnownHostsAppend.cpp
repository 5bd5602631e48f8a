/*
 * Rebuilds the whole known_hosts content in memory with the new line at its end, then saves it in
 * one step; a missing file counts as empty.
 */
#include "transport/SshKnownHostsAppend.h"

#include "app/AtomicSave.h"

#include <QFile>

int appendKnownHostEntry(const QString& folder, const QByteArray& line)
{
    const QString path = folder + QStringLiteral("known_hosts");
    QByteArray content;
    QFile in(path);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return -1;
        content = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return -1;
        in.close();
    }
    // Without this, "a" and "b" would merge into "ab".
    if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += line;
    if (!line.endsWith('\n'))
        content += '\n';
    return saveFileAtomically(path, content) ? 0 : -1;
}
