/*
 * Writes a window's kits to a byte array and reads them back. The record holds the page count, the
 * current index and a name and state for each page; a snapshot adds a block with the window's own
 * geometry and flags. Both methods must keep the same field order and prepare their streams alike.
 * A plain restore makes new kits, while a snapshot restore only updates kits that are already
 * there.
 */
#include "kit/MainWindow.h"

#include "app/StateBlob.h"
#include "kit/KitWindow.h"

#include <QBuffer>
#include <QDataStream>
#include <QIcon>
#include <QStackedWidget>

QByteArray MainWindow::saveState(bool snapshot) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    StateBlob::prepare(stream);
    stream << qint32(kitStack_->count()) << qint32(kitStack_->currentIndex());
    for (int i = 0; i < kitStack_->count(); ++i) {
        QWidget* widget = kitStack_->widget(i);
        auto* kit = qobject_cast<KitWindow*>(widget);
        stream << (kit ? kit->name() : widget->objectName()) << (kit ? kit->saveState(snapshot) : QByteArray());
    }
    if (snapshot) {
        QByteArray block;
        QDataStream blockStream(&block, QIODevice::WriteOnly);
        StateBlob::prepare(blockStream);
        blockStream << isFullScreen() << saveGeometry() << alwaysOnTop_ << windowOpacity();
        stream << block;
    }
    return bytes;
}

bool MainWindow::restoreState(uint32_t tag, const QByteArray& state, bool snapshot)
{
    if (state.isEmpty())
        return false;
    setUpdatesEnabled(false);
    QByteArray copy = state;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    StateBlob::prepare(stream);

    qint32 count = 0;
    qint32 current = 0;
    stream >> count >> current;
    // Each kit takes at least the lengths of its name and its state.
    bool damaged = StateBlob::isImplausibleCount(count, stream, 8);
    // The 8 above is two 4-byte lengths, so 100 kits need at least 800 bytes.
    if (damaged)
        count = 0;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        QByteArray kitState;
        stream >> name;
        // Records with a tag below windowTag carry an icon and a title here. They are read and
        // dropped to reach the kit's state.
        if (tag < StateBlob::windowTag) {
            QIcon icon;
            QString title;
            stream >> icon >> title;
        }
        stream >> kitState;
        // A kit cut short is not made: its record would be a fragment.
        if (stream.status() != QDataStream::Ok) {
            damaged = true;
            break;
        }
        if (snapshot) {
            KitWindow* kit = kitAt(i, false);
            // Index and name must both agree, so a state is not applied to another kit that has
            // since taken the place.
            if (kit && kit->name() == name)
                kit->restoreState(kitState, true);
            continue;
        }
        // Keeps the stack from announcing pages that are not meant to be in front, such as the
        // first one added to an empty stack. With count 3 and current 1, kits 0 and 2 are added
        // silently and kit 1 with signals.
        kitStack_->blockSignals(count >= 2 && i != current);
        addKit(name, i == current, kitState);
    }
    // The last kit added may have left the signals blocked.
    kitStack_->blockSignals(false);
    // A damaged record must not leave a window without the kit every new
    // window starts with.
    if (!snapshot && damaged && !findKit(kitNameOf(KitKind::Terminal), false))
        addKit(kitNameOf(KitKind::Terminal), kitCount() == 0, QByteArray());

    if (snapshot && stream.status() == QDataStream::Ok) {
        QByteArray block;
        stream >> block;
        QDataStream blockStream(block);
        StateBlob::prepare(blockStream);
        bool fullScreen = false;
        QByteArray geometry;
        bool onTop = false;
        double opacity = 1.0;
        blockStream >> fullScreen >> geometry >> onTop >> opacity;
        // Nothing of the block is applied unless all of it was read.
        if (stream.status() == QDataStream::Ok && blockStream.status() == QDataStream::Ok) {
            if (fullScreen) {
                setWindowState(windowState() | Qt::WindowFullScreen);
                show();
            } else {
                if (isFullScreen()) {
                    setWindowState(windowState() & ~Qt::WindowFullScreen);
                    show();
                }
                restoreGeometry(geometry);
            }
            if (onTop != alwaysOnTop_)
                setAlwaysOnTop(onTop);
            setWindowOpacity(opacity);
        }
    }
    setUpdatesEnabled(true);
    return true;
}
