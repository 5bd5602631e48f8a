#include "kit/KitGroup.h"

#include "app/StateBlob.h"
#include "kit/KitFactory.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "widgets/TabGroup.h"

#include <QBuffer>
#include <QDataStream>

namespace {

// The first record version whose views carry their tab colour.
constexpr uint32_t firstTagWithTabColors = 0xB9E7E616;

// Each saved view takes at least the lengths of its url and its history.
constexpr int minimumViewSize = 8;

// A tab colour as the stream holds it, read field by field: the toolkit's own
// reader takes any colour kind the bytes name, and a damaged record names ones
// that do not exist.
bool readTabColor(QDataStream& in, QColor& color)
{
    qint8 spec = 0;
    quint16 fields[5] = {};
    in >> spec;
    for (quint16& field : fields)
        in >> field;
    if (in.status() != QDataStream::Ok)
        return false;
    if (spec <= QColor::Invalid || spec > QColor::ExtendedRgb)
        return true;
    QByteArray bytes;
    QDataStream rebuilt(&bytes, QIODevice::ReadWrite);
    rebuilt.setVersion(in.version());
    rebuilt << spec;
    for (quint16 field : fields)
        rebuilt << field;
    rebuilt.device()->seek(0);
    rebuilt >> color;
    return true;
}

} // namespace

QByteArray KitGroup::saveState() const
{
    int current = currentIndex();
    struct Saved {
        QString url;
        QByteArray history;
        QColor color;
    };
    QList<Saved> saved;
    for (int i = 0; i < count(); ++i) {
        KitView* view = viewAt(i);
        const QString url = view ? view->url() : QString();
        if (url.isEmpty() || isInternalUrl(url)) {
            if (i < currentIndex())
                --current;
            continue;
        }
        saved.append({url, view->history(), tabColor(i)});
    }
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    stream << qint32(current) << qint32(saved.size());
    for (const Saved& view : saved)
        stream << view.url << view.history << view.color;
    return bytes;
}

bool KitGroup::restoreState(uint32_t tag, const QByteArray& state, QHash<QString, KitView*>& opened)
{
    if (state.isEmpty())
        return false;
    QByteArray copy = state;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    StateBlob::prepare(stream);
    qint32 current = 0;
    qint32 count = 0;
    stream >> current >> count;
    if (StateBlob::isImplausibleCount(count, stream, minimumViewSize))
        count = 0;
    KitWindow* window = kitWindow();
    if (count == 0) {
        // The group the user left empty stays empty where a blank view would
        // start a session: else a restart opened one nobody asked for.
        if (window && !window->blankViewStartsSession())
            window->newView(QString(), false, QStringLiteral("Last"), this);
        return true;
    }
    const bool withColors = tag >= firstTagWithTabColors;
    for (qint32 i = 0; i < count; ++i) {
        QString url;
        QByteArray history;
        QColor color;
        stream >> url >> history;
        if (stream.status() != QDataStream::Ok || (withColors && !readTabColor(stream, color)))
            break;
        const bool blocked = tabGroup_->blockSignals(count >= 2 && i != current);
        KitView* view = nullptr;
        KitView* earlier = opened.value(url);
        if (reuseOpenViews_ && earlier && window) {
            view = window->cloneViewInto(earlier, i == current, this);
        } else if (window) {
            view = window->newView(url, i == current, QStringLiteral("Last"), this);
        }
        tabGroup_->blockSignals(blocked);
        if (!view)
            continue;
        if (color.isValid() && color.alpha() > 0)
            setTabColor(indexOfView(view), color);
        opened.insert(url, view);
        view->widget()->setProperty("History", history);
    }
    return true;
}
