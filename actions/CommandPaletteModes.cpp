/*
 * Turns the text typed in the palette into a mode and the rows that mode shows. onTextChanged
 * looks for a trigger, first among the configured providers and then in a built-in table; a
 * changed trigger goes to setMode, which has buildList make the rows and puts them in a new page.
 * While the trigger stays the same, a provider may answer a change with rows of its own, and
 * otherwise the list filters what it has. The steps share provider_, mode_, the list's filter
 * prefix and the page stack.
 */
#include "actions/CommandPalette.h"

#include "actions/CommandListModel.h"
#include "actions/SuperAction.h"
#include "app/CGlobalConfig.h"
#include "app/Palette.h"
#include "kit/ActionEngine.h"
#include "kit/KitFactory.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextView.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"

#include <QAction>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const std::vector<std::shared_ptr<Palette>>& configuredProviders()
{
    static const std::vector<std::shared_ptr<Palette>> none;
    CGlobalConfig* config = globalConfig();
    return config ? config->palettes() : none;
}

void sortByTitle(ListModel::Items* rows)
{
    rows->sort(Qt::DisplayRole);
}

// A terminal entry as the address bar labels it, protocol "://" title and
// maybe " - " subtitle, shown as its last path part with the rest beside it.
ListModel::Row* paletteTerminalEntryRow(int kind, const QString& label, const QVariant& data)
{
    static const QRegularExpression entry(
        QStringLiteral("(?<protocol>\\w++)://(?<title>.*?)(( - )(?<subtitle>[^-]++))?$"));
    QString title = label;
    QString subtitle;
    const QRegularExpressionMatch match = entry.match(label);
    if (match.hasMatch()) {
        QString matchedTitle = match.captured(QStringLiteral("title"));
        QString path;
        const int slash = std::max(matchedTitle.lastIndexOf(QLatin1Char('/')), matchedTitle.lastIndexOf(QLatin1Char('\\')));
        if (slash >= 0) {
            path = matchedTitle.left(slash);
            matchedTitle = matchedTitle.mid(slash + 1);
        }
        QStringList parts;
        for (const QString& part :
             {match.captured(QStringLiteral("subtitle")), path, match.captured(QStringLiteral("protocol"))}) {
            if (!part.isEmpty())
                parts.append(part);
        }
        // A title that ends in a slash has an empty last part; such a label is shown whole.
        if (!matchedTitle.isEmpty() && !parts.isEmpty()) {
            title = matchedTitle;
            subtitle = parts.join(QStringLiteral(", "));
        }
    }
    return CommandListModel::makeRow(kind, title, subtitle, QString(), data);
}

} // namespace

// Makes a readable title from an action's name: "Editor.GoToLine" becomes "Editor: Go To Line".
// Only the first dot is replaced, unless a space follows it, and runs of capitals stay together.
QString CommandPalette::actionDisplayName(const QByteArray& name)
{
    QString text = QString::fromUtf8(name);
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0 && !(dot + 1 < text.size() && text.at(dot + 1) == QLatin1Char(' ')))
        text.replace(dot, 1, QStringLiteral(": "));
    static const QRegularExpression hump(QStringLiteral("(?<=[a-z0-9])(?=[A-Z])"));
    return text.replace(hump, QStringLiteral(" "));
}

QJSValue CommandPalette::sendEvent(const QString& event, const PaletteProvider::RowData& row)
{
    return PaletteProvider::sendEvent(mainWindow(), provider_, event, list_->filterString(), row);
}

PaletteProvider::RowData CommandPalette::currentRow() const
{
    PaletteProvider::RowData row;
    const QModelIndex current = list_->currentIndex();
    if (!current.isValid())
        return row;
    row.present = true;
    row.title = current.data(Qt::DisplayRole).toString();
    row.subtitle = current.data(ListModel::SubtitleRole).toString();
    row.data = current.data(CommandListModel::DataRole);
    return row;
}

// Triggers count only while at most one page is open; on deeper pages the text is a filter and the
// mode stays.
void CommandPalette::onTextChanged(const QString& text)
{
    bool modeSet = false;
    if (pages_.size() <= 1) {
        bool matched = false;
        // Providers come before the built-in triggers, so one configured with ">" takes the place
        // of the action list; the first match wins.
        for (const std::shared_ptr<Palette>& provider : configuredProviders()) {
            if (!matchesTrigger(text, provider->trigger))
                continue;
            matched = true;
            // The prefix tells which trigger is in force. It is set before setMode, whose events
            // send the list's filter string.
            if (list_->filterPrefix() != provider->trigger) {
                list_->setFilterPrefix(provider->trigger);
                setMode(provider, ProviderMode);
                modeSet = true;
            } else {
                provider_ = provider;
                mode_ = ProviderMode;
            }
            break;
        }
        if (!matched) {
            struct Trigger {
                QString text;
                Mode mode;
            };
            // Tried in order up to the first match; the default mode stands last so that the named
            // triggers go before it.
            const Trigger triggers[] = {{QStringLiteral(">"), ActionsMode},
                                        {QStringLiteral("?"), HelpMode},
                                        {QStringLiteral("@"), SymbolsMode},
                                        {QStringLiteral("t"), TerminalsMode},
                                        {QString(), defaultMode_}};
            for (const Trigger& trigger : triggers) {
                if (!matchesTrigger(text, trigger.text))
                    continue;
                // Without a page there is nothing to filter, so the mode is built even if the
                // prefix has not changed.
                if (list_->filterPrefix() != trigger.text || pages_.isEmpty()) {
                    list_->setFilterPrefix(trigger.text);
                    setMode(nullptr, trigger.mode);
                    modeSet = true;
                } else if (text.isEmpty()) {
                    setMode(nullptr, trigger.mode);
                    modeSet = true;
                } else {
                    // More text under the same trigger: the fields are brought in line, with no
                    // leaveEvent and no rebuilding.
                    provider_.reset();
                    mode_ = trigger.mode;
                }
                break;
            }
        }
    }
    // A provider just entered has had its enterEvent for this text and gets no filterEvent on top.
    if (modeSet)
        return;
    if (provider_) {
        bool hasIcons = false;
        if (ListModel::Items* rows = PaletteProvider::rowsOf(sendEvent(QStringLiteral("filterEvent"), currentRow()),
                                                            &hasIcons)) {
            // The answer to a filterEvent is not pushed as a page; the next answer replaces it.
            // The old model is deleted later, since the list may still show it until showModel.
            if (transientModel_)
                transientModel_->deleteLater();
            transientModel_ = CommandListModel::create(this, rows, hasIcons, QString(), 2);
            showModel(transientModel_, false, false);
            return;
        }
    }
    list_->updateFilterString();
}

void CommandPalette::setMode(const std::shared_ptr<Palette>& provider, Mode mode)
{
    // Must precede the change of provider_, which sendEvent reads, or the event would reach the
    // new provider.
    if (provider_)
        sendEvent(QStringLiteral("leaveEvent"), currentRow());
    provider_ = provider;
    mode_ = mode;
    bool iconColumn = false;
    ListModel::Items* rows = buildList(mode, &iconColumn);
    // Null, as without an action engine, leaves the present pages standing; an empty list is not
    // null and gives an empty page.
    if (!rows)
        return;
    // Only now, after the rows are built: enterEvent sends the current row of the list still
    // shown.
    dropPages();
    CommandListModel* model =
        CommandListModel::create(this, rows, iconColumn, QString(), mode == HelpMode ? 1 : 2);
    MainWindow* window = mainWindow();
    model->setProperty("Window", QVariant::fromValue(static_cast<QObject*>(window)));
    KitWindow* kit = kitWindow();
    model->setProperty("KeyMode", int(kit ? kit->keyModes(false) : Tovik::KeyModes(Tovik::WidgetMode)));
    pushPage(model);
    showModel(model, false, mode != SymbolsMode);
}

// Returns a new list, or null where none can be made. iconColumn is touched only for terminals and
// providers, so the caller sets it to false beforehand.
ListModel::Items* CommandPalette::buildList(Mode mode, bool* iconColumn)
{
    switch (mode) {
    case ActionsMode:
        return actionRows();
    case HelpMode:
        return helpRows();
    case SymbolsMode:
        return symbolRows();
    case TerminalsMode:
        *iconColumn = true;
        return terminalRows();
    case ProviderMode: {
        ListModel::Items* rows = PaletteProvider::rowsOf(sendEvent(QStringLiteral("enterEvent"), currentRow()), iconColumn);
        return rows ? rows : new ListModel::Items;
    }
    default:
        return nullptr;
    }
}

ListModel::Items* CommandPalette::actionRows()
{
    MainWindow* window = mainWindow();
    ActionEngine* engine = window ? window->actionEngine() : nullptr;
    if (!engine)
        return nullptr;
    KitWindow* kit = window->activeKit();
    const QString kitName = kit ? kit->name() : QString();
    // Drops the mnemonic mark: "&Open" gives "Open", and "A && B" gives "A & B", because only an
    // ampersand not followed by another is removed.
    static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
    auto* rows = new ListModel::Items;
    for (const QByteArray& name : engine->actionNames()) {
        if (name == "Editor.RedoList" || name == "Editor.UndoList")
            continue;
        QAction* action = engine->findOrCreateAction(name);
        // Leaves out the actions that do not belong to the active kit; kitName is empty when there
        // is none.
        if (!MainWindow::isActionOfKit(kitName, name, action))
            continue;
        QString title = actionDisplayName(name);
        if (title.isEmpty())
            title = action->text().remove(mnemonic);
        ListModel::Row* row = CommandListModel::makeRow(CommandListModel::ActionRow, title, QString(),
                                                         action->property("iconFile").toString(),
                                                         QVariant::fromValue(static_cast<QObject*>(action)));
        if (SuperAction::isDynamicList(action))
            (*row)[CommandListModel::DynamicRole] = true;
        rows->append(row);
    }
    sortByTitle(rows);
    return rows;
}

ListModel::Items* CommandPalette::helpRows()
{
    auto* rows = new ListModel::Items;
    for (const std::shared_ptr<Palette>& provider : configuredProviders())
        rows->append(CommandListModel::makeRow(CommandListModel::HelpRow, provider->trigger, provider->comment,
                                               QString(), QVariant()));
    const QMap<QString, QString>& entries = helpEntries();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        // This list is what "?" opens, so it does not name itself.
        if (it.key() != QLatin1String("?"))
            rows->append(CommandListModel::makeRow(CommandListModel::HelpRow, it.key(), it.value(), QString(),
                                                   QVariant()));
    }
    sortByTitle(rows);
    return rows;
}

// Never null: without a text view or an outline the list is empty. The outline is walked depth
// first with an explicit stack instead of recursion.
ListModel::Items* CommandPalette::symbolRows()
{
    auto* rows = new ListModel::Items;
    MainWindow* window = mainWindow();
    TextView* view = window ? window->activeText() : nullptr;
    QAbstractItemModel* outline = view ? view->outlineModel() : nullptr;
    if (!outline)
        return rows;
    // Holds the walk order: an outline of A with child a1, then B, gives A, a1, B here and B, a1,
    // A in the rows.
    std::vector<ListModel::Row*> found;
    // The invalid index stands for the root: it gives no row, only the top-level items as
    // children.
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        if (parent.isValid()) {
            const QString text = parent.data(Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                // Only the upper 32 bits go into the row: 0x0000000500000009 gives 5. The view
                // goes in as a bare number, which does not keep it alive.
                const quint64 value = parent.data(CommandListModel::DataRole).toULongLong();
                found.push_back(CommandListModel::makeRow(
                    CommandListModel::SymbolRow, text, QString(), QString(),
                    QVariantList{uint(value >> 32), quint64(quintptr(view))}));
            }
        }
        // Children go on in reverse so that the first child comes off next.
        for (int row = outline->rowCount(parent) - 1; row >= 0; --row)
            stack.push_back(outline->index(row, 0, parent));
    }
    // Each symbol goes in front: the list holds them in reverse walk order.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        rows->append(*it);
    return rows;
}

ListModel::Items* CommandPalette::terminalRows()
{
    auto* rows = new ListModel::Items;
    MainWindow* window = mainWindow();
    KitWindow* kit = window ? window->findKit(kitNameOf(KitKind::Terminal), true) : nullptr;
    if (!kit)
        return rows;
    // The address bar's labels: a view's url may be a bare session id, so it
    // is known by its session's address and, in a group, its tab.
    QStringList open;
    for (KitView* view : kit->findViews(kitNameOf(KitKind::Terminal), false)) {
        // The url, not the label, is kept, because the recent entries are compared by url below.
        open.append(view->url());
        QString label = view->displayUrl();
        const QString tab = view->tabText();
        if (label.isEmpty())
            label = tab;
        else if (view->kitGroup() && tab != view->title())
            label += QStringLiteral(" - ") + tab;
        rows->append(paletteTerminalEntryRow(CommandListModel::OpenViewRow, label, kitViewToVariant(view)));
    }
    for (const QString& url : kit->recentUrls(true)) {
        if (open.contains(url))
            continue;
        // Some recent entries carry their own label beside the address.
        const QJsonObject labelled = QJsonDocument::fromJson(url.toUtf8()).object();
        // A url that is not JSON parses to an empty object, so both strings are empty and the url
        // serves as label and address.
        const QString text = labelled.value(QStringLiteral("text")).toString();
        const QString address = labelled.value(QStringLiteral("data")).toString();
        if (!text.isEmpty() && !address.isEmpty())
            rows->append(paletteTerminalEntryRow(CommandListModel::OtherEntryRow, text, address));
        else
            rows->append(paletteTerminalEntryRow(CommandListModel::OtherEntryRow, url, url));
    }
    return rows;
}
