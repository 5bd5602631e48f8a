/*
 * Edits channel membership on copies and writes it to SyncInputCenter only in accept(). Rows in
 * the session list and in the channel lists carry a numeric id, which viewOf() resolves through
 * views_; makeViewItem() hands out the ids, and dropView() takes an id out of the map and out of
 * every list when its view dies. Adding a session clones its row into the current channel and
 * first takes it out of the others, so a session added here sits in one channel at a time. The
 * source box refills just the left list and leaves the channels alone.
 */
#include "dialogs/SyncInputDialog.h"

#include "app/ApplicationTheme.h"
#include "app/WidgetUtils.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "transport/SyncInputCenter.h"
#include "widgets/ListWidget.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int syncChannelCount = 4;
constexpr int syncViewIdRole = Qt::UserRole;
constexpr int syncGroupRole = Qt::UserRole + 1;
// The values start at 1 because lastKind_ starts at 0: the first refreshSources() then never
// matches the remembered source and does fill the list.
enum SyncSource { SyncAllWindows = 1, SyncCurrentWindow = 2, SyncOneGroup = 3 };

} // namespace

SyncInputDialog::SyncInputDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Sync Input"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
    // Filling the lists waits for the event loop, after the constructor has returned. Passing this
    // as the context cancels the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        refreshSources();
        loadChannels();
        sessions_->setFocus();
    });
}

void SyncInputDialog::createWidgets()
{
    sources_ = new QComboBox(this);
    sources_->addItem(tr("Sessions In Current Window"), int(SyncCurrentWindow));
    sources_->addItem(tr("Sessions In All Windows"), int(SyncAllWindows));
    // Groups are offered only when the parent is a TerminalWindow; groupsOfSource() depends on the
    // same parent and returns nothing without it.
    if (auto* window = qobject_cast<TerminalWindow*>(parentWidget())) {
        for (const QString& name : window->allGroupNames()) {
            sources_->addItem(tr("Sessions In Group %1").arg(name), int(SyncOneGroup));
            // The bare group name is kept beside the translated label, since groupsOfSource()
            // compares it with KitGroup::name().
            sources_->setItemData(sources_->count() - 1, name, syncGroupRole);
        }
    }
    sessions_ = new ListWidget(false, this);
    tabs_ = new QTabBar(this);
    channels_ = new QStackedWidget(this);
    for (int channel = 1; channel <= syncChannelCount; ++channel) {
        const int tab = tabs_->addTab(ApplicationTheme::instance()->icon(SyncInputCenter::syncChannelIconName(channel)),
            tr("Channel") + QLatin1Char(' ') + SyncInputCenter::syncChannelName(channel));
        // Channels count from 1 but tabs and pages from 0, so channel 3 is tab 2 and page 2. Both
        // are added in this one loop, which keeps their indexes equal; the connection from tabs_
        // to channels_ relies on that.
        tabs_->setTabData(tab, channel);
        channels_->addWidget(new ListWidget(false, channels_));
    }
    add_ = new QPushButton(tr("&Add"), this);
    addAll_ = new QPushButton(tr("A&dd All"), this);
    remove_ = new QPushButton(tr("&Remove"), this);
    removeAll_ = new QPushButton(tr("R&emove All"), this);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
        style()->pixelMetric(QStyle::PM_LayoutTopMargin), style()->pixelMetric(QStyle::PM_LayoutRightMargin),
        style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    grid->addWidget(sources_, 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Joined:"), this), 0, 2, 1, 4);
    grid->addWidget(sessions_, 1, 0, 1, 2);
    grid->addWidget(channels_, 1, 2, 1, 4);
    grid->addWidget(add_, 2, 0);
    grid->addWidget(addAll_, 2, 1);
    grid->addWidget(remove_, 2, 2);
    grid->addWidget(removeAll_, 2, 3);
    grid->addWidget(buttons_, 2, 4, 1, 2);
    layout->addLayout(grid);
    setMinimumSizeByScreen(this, 0.45, 0.65);
}

void SyncInputDialog::connectSignals()
{
    connect(buttons_, &QDialogButtonBox::accepted, this, &SyncInputDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, &SyncInputDialog::addSelected);
    connect(sessions_, &QListWidget::itemDoubleClicked, this, &SyncInputDialog::addSelected);
    connect(addAll_, &QPushButton::clicked, this, &SyncInputDialog::addAll);
    connect(remove_, &QPushButton::clicked, this, &SyncInputDialog::removeSelected);
    connect(removeAll_, &QPushButton::clicked, this, &SyncInputDialog::removeAll);
    // Connected after createWidgets() has filled the box, so adding the entries does not trigger a
    // refresh.
    connect(sources_, qOverload<int>(&QComboBox::currentIndexChanged), this, &SyncInputDialog::refreshSources);
    connect(tabs_, &QTabBar::currentChanged, channels_, &QStackedWidget::setCurrentIndex);
}

ListWidget* SyncInputDialog::channelList(int channel) const
{
    // The cast holds because createWidgets() puts only ListWidget pages into the stack. Valid
    // channels are 1 to syncChannelCount.
    return static_cast<ListWidget*>(channels_->widget(channel - 1));
}

ListWidget* SyncInputDialog::currentChannelList() const
{
    return static_cast<ListWidget*>(channels_->currentWidget());
}

TerminalView* SyncInputDialog::viewOf(QListWidgetItem* item) const
{
    // An item without an id reads as 0, which is never handed out because nextId_ starts at 1, so
    // it also gives null.
    const auto found = views_.find(item->data(syncViewIdRole).toInt());
    return found == views_.end() ? nullptr : found->second.data();
}

QList<KitGroup*> SyncInputDialog::groupsOfSource(int kind, const QString& group) const
{
    auto* window = qobject_cast<TerminalWindow*>(parentWidget());
    QList<KitGroup*> groups;
    if (!window)
        return groups;
    // A single group is searched for among the groups of all windows, not just this one. The first
    // group with that name wins, and the search stops there.
    const QVariantList listed = kind == SyncCurrentWindow ? window->groups() : window->allGroups();
    for (const QVariant& value : listed) {
        KitGroup* candidate = kitGroupFromVariant(value);
        if (!candidate || (kind == SyncOneGroup && candidate->name() != group))
            continue;
        groups.append(candidate);
        if (kind == SyncOneGroup)
            break;
    }
    return groups;
}

void SyncInputDialog::refreshSources()
{
    const int kind = sources_->currentData().toInt();
    const QString group = sources_->currentData(syncGroupRole).toString();
    // Choosing the same source again keeps the list and its selection. Both parts must match:
    // going from one group to another leaves the kind at SyncOneGroup and changes only the name.
    if (kind == lastKind_ && group == lastGroup_)
        return;
    // Keeps the list from emitting its own signals while it is cleared and refilled.
    const QSignalBlocker blocker(sessions_);
    sessions_->clear();
    for (KitGroup* source : groupsOfSource(kind, group)) {
        for (KitView* view : source->views(kitNameOf(KitKind::Terminal), false)) {
            if (auto* terminal = dynamic_cast<TerminalView*>(view))
                sessions_->addItem(makeViewItem(terminal));
        }
    }
    if (sessions_->count() > 0)
        sessions_->setCurrentRow(0);
    lastKind_ = kind;
    lastGroup_ = group;
}

// Appends to the channel lists without clearing them, so it must run once only, as the constructor
// does; a second call would double the rows.
void SyncInputDialog::loadChannels()
{
    SyncInputCenter* center = SyncInputCenter::instance();
    for (int channel = 1; channel <= syncChannelCount; ++channel) {
        ListWidget* list = channelList(channel);
        // views() leaves out, and forgets, the members whose view is gone.
        for (QObject* member : center->views(channel)) {
            if (auto* view = qobject_cast<TerminalView*>(member))
                list->addItem(makeViewItem(view));
        }
        if (list->count() > 0)
            list->setCurrentRow(0);
    }
}

// Builds a row for a view and gives the view one id for the dialog's lifetime. A session that
// shows on the left and in channel 2 has two items with the same id, so dropView() finds both. The
// caller gets an item that belongs to no list yet.
QListWidgetItem* SyncInputDialog::makeViewItem(TerminalView* view)
{
    int id = 0;
    for (const auto& entry : views_) {
        if (entry.second == view)
            id = entry.first;
    }
    // 0 means that no entry matched. The destroyed connection is made only for a new id, so each
    // view reports its end once, however many items stand for it.
    if (!id) {
        id = nextId_++;
        views_[id] = view;
        connect(view, &QObject::destroyed, this, [this, id] { dropView(id); });
    }
    // Tabs often share a title (one host, several logins): the group and the
    // number the tab bar gives the tab tell them apart.
    QString text = view->tabText();
    QString tip = text;
    if (KitGroup* group = view->kitGroup()) {
        // Indexes count from 0 and the shown number from 1: index 2 in group "web" with the tab
        // text "build" reads "web · 3.build".
        const QString number = QString::number(group->indexOfView(view) + 1);
        text = tr("%1 \u00b7 %2.%3").arg(group->name(), number, view->tabText());
        tip = tr("Group %1, tab %2: %3").arg(group->name(), number, view->tabText());
    }
    auto* item = new QListWidgetItem(view->tabIcon(), text);
    item->setToolTip(plainToolTip(tip));
    item->setData(syncViewIdRole, id);
    return item;
}

void SyncInputDialog::dropView(int id)
{
    // With the entry gone viewOf() can no longer resolve these rows, so the loop below compares
    // the stored ids instead.
    views_.erase(id);
    QList<ListWidget*> lists{sessions_};
    for (int channel = 1; channel <= syncChannelCount; ++channel)
        lists.append(channelList(channel));
    for (ListWidget* list : lists) {
        // Going from the last row up keeps the rows still to be visited in place when one is taken
        // out. takeItem() hands the item over, so it has to be deleted here.
        for (int row = list->count() - 1; row >= 0; --row) {
            if (list->item(row)->data(syncViewIdRole).toInt() == id)
                delete list->takeItem(row);
        }
    }
}

int SyncInputDialog::rowOfView(ListWidget* list, TerminalView* view) const
{
    for (int row = 0; row < list->count(); ++row) {
        if (viewOf(list->item(row)) == view)
            return row;
    }
    return -1;
}

void SyncInputDialog::removeFromChannels(TerminalView* view)
{
    for (int channel = 1; channel <= syncChannelCount; ++channel) {
        ListWidget* list = channelList(channel);
        for (int row = list->count() - 1; row >= 0; --row) {
            if (viewOf(list->item(row)) == view)
                delete list->takeItem(row);
        }
    }
}

// Moves a session into the channel. If it is already there, its row and position stay; if it is in
// channel 1 and goes to channel 3, the row in channel 1 is deleted and a new one is appended to
// channel 3. An item whose view is gone is skipped.
void SyncInputDialog::addToChannel(QListWidgetItem* item, ListWidget* channel)
{
    TerminalView* view = viewOf(item);
    if (!view)
        return;
    if (rowOfView(channel, view) < 0) {
        removeFromChannels(view);
        // The clone carries the id along, so it resolves to the same view, while the original
        // stays in the session list.
        channel->addItem(item->clone());
    }
    if (channel->currentRow() < 0)
        channel->setCurrentRow(0);
}

void SyncInputDialog::addSelected()
{
    ListWidget* channel = currentChannelList();
    // Painting is held back until the whole batch is in, so the list is not redrawn for each added
    // row.
    channel->setUpdatesEnabled(false);
    for (QListWidgetItem* item : sessions_->selectedItems())
        addToChannel(item, channel);
    channel->setUpdatesEnabled(true);
}

void SyncInputDialog::addAll()
{
    ListWidget* channel = currentChannelList();
    channel->setUpdatesEnabled(false);
    for (int row = 0; row < sessions_->count(); ++row)
        addToChannel(sessions_->item(row), channel);
    channel->setUpdatesEnabled(true);
}

void SyncInputDialog::removeSelected()
{
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
    // list, so the deletions do not disturb the iteration.
    qDeleteAll(currentChannelList()->selectedItems());
}

void SyncInputDialog::removeAll()
{
    currentChannelList()->clear();
}

// Writes every channel, not just the visible one. A channel left without live members goes through
// leaveChannel() rather than being set to an empty list.
void SyncInputDialog::accept()
{
    SyncInputCenter* center = SyncInputCenter::instance();
    for (int channel = 1; channel <= syncChannelCount; ++channel) {
        ListWidget* list = channelList(channel);
        QList<QObject*> members;
        for (int row = 0; row < list->count(); ++row) {
            if (TerminalView* view = viewOf(list->item(row)))
                members.append(view);
        }
        if (members.isEmpty())
            center->leaveChannel(channel);
        else
            center->setChannelViews(members, channel);
    }
    QDialog::accept();
}

void installSyncInputDialog()
{
    TerminalServices::setSyncInputOpener([](QWidget* window) {
        // Created on the heap because open() returns at once; WA_DeleteOnClose frees it later. The
        // window becomes the parent from which the groups are read.
        auto* dialog = new SyncInputDialog(window);
        dialog->open();
    });
}
