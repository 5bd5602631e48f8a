/*
 * Turns the layout of a kit window into a byte record and builds the window up again from one.
 * saveState writes a tag, then the docks, the centre and the bars as separate blocks, then the
 * extra state; restoreState reads them in the same order, so a change to one side needs the same
 * change to the other. Records with a lower tag go to restoreOlderForm. Both ways of restoring
 * fill a KitLayoutRecord first and end in rebuildCentre, which makes the splitters and groups
 * anew.
 */
#include "kit/KitWindow.h"

#include "app/CKitConfig.h"
#include "app/StateBlob.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitLayoutRecord.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "session/CTerminalConfig.h"
#include "widgets/Splitter.h"

#include <QBuffer>
#include <QDataStream>
#include <QQueue>
#include <QSplitter>

namespace {

constexpr uint32_t firstTagWithBlocks = 0xB9E7E615;
// Groups of the older, untagged form are read as this version.
constexpr uint32_t olderGroupTag = 0xB9E7E614;

QByteArray splitterState(const QSplitter* splitter)
{
    return splitter ? splitter->saveState() : QByteArray();
}

} // namespace

QByteArray KitWindow::saveState(bool snapshot)
{
    // A kit that is not yet initialized has no layout of its own to describe. It hands back the
    // record kept in its "History" property, so that saving before the first use does not lose it.
    if (pendingInitialization_)
        return property("History").toByteArray();
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    StateBlob::prepare(out);
    out << quint32(StateBlob::windowTag);

    // A saved window never restores a floating dock.
    for (KitDock* dock : findChildren<KitDock*>()) {
        if (dock->isFloating())
            dock->setFloating(false);
    }
    QByteArray docks;
    {
        // Each block gets its own stream and array. Written to the outer stream, an array carries
        // its length, so the reader can take a block whole and check it by itself.
        QDataStream block(&docks, QIODevice::WriteOnly);
        StateBlob::prepare(block);
        saveDockBlock(block);
    }
    QByteArray centre;
    {
        QDataStream block(&centre, QIODevice::WriteOnly);
        StateBlob::prepare(block);
        saveCentreBlock(block, snapshot);
    }
    QByteArray bars;
    {
        QDataStream block(&bars, QIODevice::WriteOnly);
        StateBlob::prepare(block);
        const QWidget* menu = barWidget(QStringLiteral("MenuBar"));
        const QWidget* status = barWidget(QStringLiteral("StatusBar"));
        // isHidden() tells whether the bar itself was hidden; isVisible() would also be false for
        // a shown bar in a window that is not on screen. A missing bar is written as not hidden.
        block << (menu && menu->isHidden()) << (status && status->isHidden());
    }
    out << docks << centre << bars;
    saveExtraState(out);
    return record;
}

void KitWindow::saveDockBlock(QDataStream& out)
{
    for (QSplitter* splitter : {leftSplitter_, rightSplitter_, bottomSplitter_}) {
        out << qint32(splitter->count());
        for (int i = 0; i < splitter->count(); ++i) {
            auto* dock = qobject_cast<KitDock*>(splitter->widget(i));
            // A widget that is no dock still writes an empty state, so that the number of states
            // matches the count written before them.
            out << (dock ? dock->saveState() : QByteArray());
        }
        out << splitterState(splitter);
    }
}

void KitWindow::saveCentreBlock(QDataStream& out, bool snapshot)
{
    out << qint8(bottomAreaSpansWidth_) << splitterState(rootSplitter_) << splitterState(middleSplitter_)
        << splitterState(columnSplitter_);
    // A snapshot ends here, without the tree of splitters and groups. restoreState must be called
    // with the same flag, as it tells readCentre whether to expect that tree.
    if (snapshot)
        return;
    const bool keepViews = option("kit.startupSessions").toString() ==
                           QLatin1String("LastSessions");
    // Breadth first, so that a record only names ids handed out before it.
    QQueue<QPair<qint32, QSplitter*>> queue;
    // Ids follow the order of the queue. If the centre holds a group and the splitters A and B,
    // and A holds C, then A gets 1, B 2 and C 3, and the records come out as 0, 1, 2, 3.
    queue.enqueue({0, centreSplitter_});
    qint32 nextId = 1;
    while (!queue.isEmpty()) {
        const QPair<qint32, QSplitter*> entry = queue.dequeue();
        QSplitter* splitter = entry.second;
        out << entry.first << qint32(splitter->count()) << splitter->saveState();
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* child = splitter->widget(i);
            if (auto* nested = qobject_cast<QSplitter*>(child)) {
                // The id of a nested splitter is not written with its parent. rebuildCentre finds
                // it again by counting the nested splitters in the same order.
                out << qint8(1);
                queue.enqueue({nextId++, nested});
            } else {
                auto* group = qobject_cast<KitGroup*>(child);
                // The group is recorded even when its views are not kept: its state is then empty,
                // but the child count still holds.
                out << qint8(2) << ((keepViews && group) ? group->saveState() : QByteArray());
            }
        }
    }
}

bool KitWindow::restoreState(const QByteArray& data, bool snapshot)
{
    if (pendingInitialization_ || data.isEmpty())
        return false;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    StateBlob::prepare(in);
    quint32 tag = 0;
    in >> tag;
    if (in.status() != QDataStream::Ok)
        return false;
    if (tag < firstTagWithBlocks)
        return restoreOlderForm(data);
    if (!StateBlob::isWindowFamilyTag(tag))
        return false;

    // The whole record is read and checked before anything of the window
    // changes: a damaged one leaves the window as it was.
    QByteArray docks;
    QByteArray centre;
    in >> docks >> centre;
    KitLayoutRecord layout;
    if (in.status() != QDataStream::Ok || !layout.readDocks(docks) || !layout.readCentre(centre, !snapshot))
        return false;
    bool menuHidden = false;
    bool statusHidden = false;
    // A snapshot has the bars block whatever its tag. In other records below windowTag the bytes
    // after the centre belong to the extra state, and reading bars there would use them up.
    const bool withBars = snapshot || tag >= StateBlob::windowTag;
    if (withBars) {
        QByteArray bars;
        in >> bars;
        QDataStream block(bars);
        StateBlob::prepare(block);
        block >> menuHidden >> statusHidden;
        // Both streams are checked: the outer one fails when the block is cut off, the inner one
        // when the block is too short for its two flags.
        if (in.status() != QDataStream::Ok || block.status() != QDataStream::Ok)
            return false;
    }

    QSplitter* areas[] = {leftSplitter_, rightSplitter_, bottomSplitter_};
    for (int a = 0; a < 3; ++a) {
        emptyDockArea(areas[a]);
        for (const QByteArray& dockState : layout.areas[a].docks) {
            KitDock* dock = createKitDock(this, areas[a] == bottomSplitter_);
            dock->restoreState(dockState);
            areas[a]->addWidget(dock);
        }
        // The sizes in a splitter state belong to its widgets by position, so the docks have to be
        // in place before it is restored.
        areas[a]->restoreState(layout.areas[a].splitterState);
    }
    // Only 0 and 1 place the bottom area, and the area moves to where the
    // flag says, so that the dock-area operations find it; another byte is damage.
    setBottomAreaSpansWidth(layout.bottomAreaSpansWidth == 0 ? 0 : 1);
    rootSplitter_->restoreState(layout.rootState);
    middleSplitter_->restoreState(layout.middleState);
    columnSplitter_->restoreState(layout.columnState);
    if (!snapshot)
        rebuildCentre(layout, tag, option("kit.startupSessions").toString(), true);
    if (withBars) {
        setBarVisible(QStringLiteral("MenuBar"), !menuHidden);
        setBarVisible(QStringLiteral("StatusBar"), !statusHidden);
    }
    restoreExtraState(in, snapshot);
    return true;
}

bool KitWindow::restoreOlderForm(const QByteArray& data)
{
    KitLayoutRecord layout;
    if (!layout.readOlderForm(data))
        return false;
    QSplitter* areas[] = {leftSplitter_, rightSplitter_, bottomSplitter_};
    for (int a = 0; a < 3; ++a) {
        for (const QByteArray& dockState : layout.areas[a].docks) {
            KitDock* dock = createKitDock(this, areas[a] == bottomSplitter_);
            dock->restoreState(dockState);
            areas[a]->addWidget(dock);
        }
        areas[a]->restoreState(layout.areas[a].splitterState);
    }
    // Only 0 and 1 place the bottom area, and the area moves to where the
    // flag says, so that the dock-area operations find it; another byte is damage.
    setBottomAreaSpansWidth(layout.bottomAreaSpansWidth == 0 ? 0 : 1);
    rootSplitter_->restoreState(layout.rootState);
    middleSplitter_->restoreState(layout.middleState);
    columnSplitter_->restoreState(layout.columnState);
    rebuildCentre(layout, olderGroupTag, QStringLiteral("LastSessions"), false);
    return true;
}

void KitWindow::emptyDockArea(QSplitter* splitter)
{
    // Runs from the last to the first, since taking a child out shifts the indexes of those behind
    // it.
    for (int i = splitter->count() - 1; i >= 0; --i) {
        // The panes outlive their docks: the restored docks take them back.
        for (KitPane* pane : splitter->widget(i)->findChildren<KitPane*>()) {
            pane->hide();
            pane->setParent(this);
        }
        QWidget* child = splitter->widget(i);
        child->hide();
        // Losing its parent takes the dock out of the splitter at once, so the restored docks
        // start from an empty area; the object itself is deleted later from the event loop.
        child->setParent(nullptr);
        child->deleteLater();
    }
}

void KitWindow::rebuildCentre(const KitLayoutRecord& layout, uint32_t groupTag, const QString& mode,
                              bool notCollapsible)
{
    const bool lastSessions = mode == QLatin1String("LastSessions");
    // The position in this list is the splitter's id: the centre is 0, and each nested one is
    // appended when its parent's record is read. A parent must therefore come before its children
    // in the record.
    QList<QSplitter*> splitters{centreSplitter_};
    QHash<QString, KitView*> opened;
    bool firstGroup = true;
    for (const KitLayoutRecord::SplitterRecord& record : layout.splitters) {
        QSplitter* target = record.id < splitters.size() ? splitters[record.id] : nullptr;
        for (const KitLayoutRecord::Child& child : record.children) {
            if (child.kind == 2) {
                if (lastSessions && target) {
                    KitGroup* group = createKitGroup(this, reuseOpenViews_);
                    target->addWidget(group);
                    group->restoreState(groupTag, child.groupState, opened);
                } else if (!lastSessions && firstGroup) {
                    KitGroup* group = createKitGroup(this, reuseOpenViews_);
                    centreSplitter_->addWidget(group);
                    openStartupSessions(group, mode);
                }
                firstGroup = false;
            } else if (lastSessions && target) {
                auto* nested = new QSplitter;
                target->addWidget(nested);
                splitters.append(nested);
            }
        }
        if (lastSessions && target) {
            // Restored after the loop, when the children of this splitter exist. A nested splitter
            // is still empty here and gets its own state when its record comes up.
            target->restoreState(record.state);
            if (notCollapsible)
                target->setChildrenCollapsible(false);
        }
    }
    // A record whose centre held no group would leave nowhere to open views.
    if (!centreSplitter_->findChild<KitGroup*>())
        buildDefaultLayout();
}

void KitWindow::openStartupSessions(KitGroup* group, const QString& mode)
{
    CKitConfig* config = kitConfig();
    if (!config || config->kitKind() != KitKind::Terminal ||
        mode != QLatin1String("SpecificSessions"))
        return;
    for (int i = 1; i <= 4; ++i) {
        const QString value = option("kit.startupSession" + QByteArray::number(i)).toString();
        // The session id is the text before the first comma: "abc,Web" gives "abc". A value with
        // no comma, or with nothing before it, is skipped, as is an id that findSession no longer
        // knows.
        const int comma = value.indexOf(QLatin1Char(','));
        if (comma <= 0)
            continue;
        const QString uuid = value.left(comma);
        if (CTerminalConfig::instance()->findSession(uuid))
            newView(uuid, false, QStringLiteral("Last"), group);
    }
}
