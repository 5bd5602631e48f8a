/*
 * Carries out what the user picks: commit() branches on the row kind, and the helpers either
 * finish and close the palette or push a further page and leave it open. Dynamic action lists and
 * provider answers become such pages, which goBack() removes again. Picking can run actions and
 * scripts that close and so delete the palette, hence members are touched afterwards only behind a
 * QPointer check. Moving the selection alone already has effects: it notifies the provider or
 * previews a symbol.
 */
#include "actions/CommandPalette.h"

#include "actions/CommandListModel.h"
#include "actions/SuperAction.h"
#include "app/Palette.h"
#include "kit/ActionEngine.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextView.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QRegularExpression>
#include <QTimer>

void CommandPalette::commit(const QModelIndex& index)
{
    const QPointer<CommandPalette> self(this);
    const QVariant kind = index.data(CommandListModel::KindRole);
    const QVariant data = index.data(CommandListModel::DataRole);
    // Also the case of an invalid index, whose data is an invalid QVariant: there is nothing to
    // run, and the palette just closes.
    if (!kind.isValid()) {
        closeAfterCommit();
        return;
    }
    switch (kind.toInt()) {
    case CommandListModel::ActionRow:
        // Returns without closing here, because commitAction() may open a further list and decides
        // about closing itself.
        commitAction(qobject_cast<QAction*>(data.value<QObject*>()), index.data(Qt::DisplayRole).toString());
        return;
    case CommandListModel::ProviderRow:
        commitProvider(index);
        return;
    case CommandListModel::SymbolRow:
        gotoSymbol(mainWindow(), data);
        break;
    // Picking a help row types its trigger into the filter box, and the text handler then switches
    // the list. The space completes a trigger such as "t" to "t ", as matchesTrigger() demands.
    case CommandListModel::HelpRow: {
        QString text = index.data(Qt::DisplayRole).toString();
        if (!text.isEmpty() && text.back().isLetterOrNumber())
            text += QLatin1Char(' ');
        edit_->setText(text);
        return;
    }
    case CommandListModel::OpenViewRow:
    case CommandListModel::OtherEntryRow:
        commitTerminal(data);
        break;
    default:
        break;
    }
    if (self)
        closeAfterCommit();
}

void CommandPalette::commitAction(QAction* action, const QString& title)
{
    const QPointer<CommandPalette> self(this);
    MainWindow* window = mainWindow();
    ActionEngine* engine = window ? window->actionEngine() : nullptr;
    if (!action || !engine) {
        closeAfterCommit();
        return;
    }
    // An action that stands for a list is not triggered; its entries are shown as the next page
    // and can be picked like other actions.
    if (SuperAction::isDynamicList(action)) {
        // Removes an ampersand unless another one follows: "&Open" becomes "Open", and "Cut &&
        // Paste" becomes "Cut & Paste" because only the second of the pair goes.
        static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
        auto* rows = new ListModel::Items;
        bool anyChecked = false;
        const QList<QAction*> entries = engine->createDynamicActions(action);
        for (QAction* entry : entries) {
            const QString text = entry->text().trimmed();
            if (text.isEmpty() || entry->isSeparator())
                continue;
            // The check mark is the one icon these rows can show, so the icon column appears only
            // when some entry is checked.
            anyChecked = anyChecked || entry->isChecked();
            rows->append(CommandListModel::makeRow(CommandListModel::ActionRow, QString(text).remove(mnemonic),
                                                   QString(), QString(),
                                                   QVariant::fromValue(static_cast<QObject*>(entry))));
        }
        rows->sort(Qt::DisplayRole);
        CommandListModel* model = CommandListModel::create(this, rows, anyChecked, title, 2);
        // The entries live as long as the page that shows them.
        for (QAction* entry : entries)
            entry->setParent(model);
        // Pushed before it is shown, since showModel() clears the text that the page has to
        // record.
        pushPage(model);
        showModel(model, true, true);
        return;
    }
    // The part of the title before the colon names the kit to activate: "Window: Activate
    // Terminal" gives "Window". A title without a colon is used whole. This happens before the
    // trigger, so the action finds that kit active.
    const int colon = title.indexOf(QLatin1Char(':'));
    window->setActiveKit(colon < 0 ? title : title.left(colon));
    engine->trigger(action, QJSValue());
    if (self)
        closeAfterCommit();
}

void CommandPalette::commitProvider(const QModelIndex& index)
{
    const QPointer<CommandPalette> self(this);
    if (!provider_) {
        closeAfterCommit();
        return;
    }
    PaletteProvider::RowData row;
    row.present = index.isValid();
    row.title = index.data(Qt::DisplayRole).toString();
    row.subtitle = index.data(ListModel::SubtitleRole).toString();
    row.data = index.data(CommandListModel::DataRole);
    bool hasIcons = false;
    // The provider's script decides what follows: an answer with rows opens a further list, and
    // one without rows ends the palette.
    ListModel::Items* rows = PaletteProvider::rowsOf(sendEvent(QStringLiteral("commitEvent"), row), &hasIcons);
    if (!self)
        return;
    if (!rows) {
        closeAfterCommit();
        return;
    }
    // showModel() clears the edit, and with the handler on, the empty text would choose a mode
    // anew and replace the provider's list. It comes back on the next turn of the event loop; with
    // the palette as context, the timer does nothing if the palette is deleted first.
    connectTextHandler(false);
    CommandListModel* model = CommandListModel::create(this, rows, hasIcons, QString(), 2);
    pushPage(model);
    showModel(model, true, false);
    QTimer::singleShot(0, this, [this] { connectTextHandler(true); });
}

void CommandPalette::gotoSymbol(MainWindow* window, const QVariant& data)
{
    const QVariantList pair = data.toList();
    if (!window || pair.size() != 2)
        return;
    const quint64 identity = pair.at(1).toULongLong();
    for (TextView* view : window->findChildren<TextView*>()) {
        if (quint64(quintptr(view)) == identity) {
            view->gotoOutlineItem(pair.at(0).toUInt());
            return;
        }
    }
}

void CommandPalette::commitTerminal(const QVariant& data)
{
    MainWindow* window = mainWindow();
    KitWindow* kit = window ? window->findKit(kitNameOf(KitKind::Terminal), true) : nullptr;
    if (!kit)
        return;
    // A string is an address to open; other data is taken as a reference to a view that is already
    // open.
    const QString address = data.userType() == QMetaType::QString ? data.toString() : QString();
    KitView* view = address.isEmpty() ? kitViewFromVariant(data) : nullptr;
    window->setActiveKitWindow(kit);
    const QPointer<KitWindow> guardedKit(kit);
    // The view is captured as a bare pointer, so its widget is watched in its place, and the view
    // is used only while that widget lives.
    const QPointer<QWidget> guardedView(view ? view->widget() : nullptr);
    // Runs after commit() has closed the palette, so the focus handed back on closing does not
    // come after the switch. If the view was closed in between, nothing is opened, because its
    // address is empty.
    QTimer::singleShot(0, kit, [guardedKit, guardedView, view, address] {
        if (!guardedKit)
            return;
        if (guardedView) {
            if (KitGroup* group = findKitGroup(guardedView))
                group->setCurrentView(view);
        } else if (!address.isEmpty()) {
            guardedKit->open(address, true, QStringLiteral("After"), nullptr);
        }
    });
}

void CommandPalette::onCurrentChanged()
{
    // A queued change can arrive after the next key has filtered the list
    // again, when the index it carried points into rows that are gone: the
    // row that is current now is the one to tell about.
    const QModelIndex current = list_->currentIndex();
    if (provider_) {
        PaletteProvider::RowData row;
        // Losing the current row is reported too, with present set to false.
        row.present = current.isValid();
        row.title = current.data(Qt::DisplayRole).toString();
        row.subtitle = current.data(ListModel::SubtitleRole).toString();
        row.data = current.data(CommandListModel::DataRole);
        sendEvent(QStringLiteral("selectionEvent"), row);
    } else if (mode_ == SymbolsMode && current.isValid()) {
        gotoSymbol(mainWindow(), current.data(CommandListModel::DataRole));
    }
}

void CommandPalette::goBack()
{
    // The last remaining page is the list the palette started from, so it is never removed.
    if (pages_.size() <= 1)
        return;
    const Page removed = pages_.takeLast();
    if (removed.model)
        removed.model->deleteLater();
    const Page& page = pages_.last();
    provider_ = page.provider;
    mode_ = page.mode;
    // The text is restored with the handler off; otherwise it would choose a mode and build a new
    // list instead of showing the stored one. The prefix is set as well, since the handler does
    // not get to work it out.
    connectTextHandler(false);
    edit_->setText(page.filterText);
    list_->setFilterPrefix(page.prefix);
    connectTextHandler(true);
    // The text is kept this time, so the list comes back filtered by what the page had recorded.
    showModel(page.model, false, true);
}
