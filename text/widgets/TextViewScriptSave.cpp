// Which path a script's save may write. Scripts run from key maps and
// palettes, so a path they name is not the user's choice: only the view's own
// file is written as named; for anything else the save dialog asks the user.
#include "text/widgets/TextView.h"

#include <QFileInfo>

namespace {

// Both paths as the file system resolves them, so that no spelling of another
// file passes for the own file, nor another spelling of the own file fails.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

} // namespace

QString TextView::scriptSavePath(const QString& url) const
{
    const QString own = ownFilePath();
    if (url.isEmpty() || own.isEmpty())
        return QString();
    return resolved(url) == resolved(own) ? own : QString();
}
