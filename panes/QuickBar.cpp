/*
 * Shows the session store's quick commands as tool bars and a menu, and runs them in the current
 * terminal. refresh() prunes shownGroups_ against the store's document and then rebuilds the menu
 * and the bars from scratch. Actions carry just a command's uuid, which runCommand() and
 * removeCommand() look up again in the document as it is at that moment. Edits go through the
 * store or the dialog service and end in refresh().
 */
#include "panes/QuickBar.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "kit/KitFactory.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "panes/LabelAction.h"
#include "panes/PaneServices.h"
#include "panes/SenderEscapes.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/TerminalView.h"

#include <json/value.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Gives an empty string for a missing key, a value that is not a string or a command that is not
// an object. The object test comes first because jsoncpp allows no key lookup on arrays or
// numbers.
QString quickText(const Json::Value& command, const char* key)
{
    const Json::Value& value = command.isObject() ? command[key] : Json::Value::nullSingleton();
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

bool quickSetting(const char* key)
{
    return CGlobalConfig::setting(key).toBool();
}

QIcon quickIcon(const QString& name)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme && !name.isEmpty() ? theme->icon(name) : QIcon();
}

// Points at the store's own document, not at a copy, and is null without a store. Callers fetch it
// anew for each operation, since saving may change it.
const Json::Value* quickDocument()
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    return store ? &store->quickBarConfig() : nullptr;
}

// The pointers lead into the document and hold only while it stays unchanged. Group names are
// compared exactly, case included.
QList<const Json::Value*> quickCommandsOf(const Json::Value& document, const QString& group)
{
    QList<const Json::Value*> commands;
    for (const Json::Value& command : document) {
        if (quickText(command, "quick.group") == group)
            commands.append(&command);
    }
    if (quickSetting("quickbar.showCommandsInOrder")) {
        // Labels compare by character code, so "Zoo" comes before "apple". The stable sort leaves
        // commands with equal labels in document order.
        std::stable_sort(commands.begin(), commands.end(), [](const Json::Value* a, const Json::Value* b) {
            return quickText(*a, "quick.label") < quickText(*b, "quick.label");
        });
    }
    return commands;
}

} // namespace

QuickBar::QuickBar(QWidget* window)
    : QWidget(window)
    , window_(qobject_cast<KitWindow*>(window))
{
    setObjectName(QStringLiteral("QuickBar"));
    setWindowTitle(barOrPaneTitle(QStringLiteral("QuickBar")));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    quickButton_ = makeButton("QuickButton", tr("Quick"), QStringLiteral("tovik::monoLogo"));
    quickButton_->setText(tr("Quick"));
    quickButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    quickMenu_ = new QMenu(quickButton_);
    quickMenu_->setToolTipsVisible(true);
    quickButton_->setMenu(quickMenu_);
    quickButton_->setPopupMode(QToolButton::InstantPopup);
    configButton_ = makeButton("ConfigButton", tr("Config"), QStringLiteral("tovik::config"));
    closeButton_ = makeButton("CloseButton", tr("Close"), QStringLiteral("tovik::close"));
    groupArea_ = new QHBoxLayout;
    groupArea_->setContentsMargins(0, 0, 0, 0);
    // The stretch stays the last item: rebuildGroupBars() inserts the bars at 0, 1 and so on in
    // front of it.
    groupArea_->addStretch();
    row->addWidget(quickButton_);
    row->addLayout(groupArea_, 1);
    row->addWidget(configButton_);
    row->addWidget(closeButton_);

    connect(closeButton_, &QToolButton::clicked, this, &QWidget::close);
    connect(configButton_, &QToolButton::clicked, this, [this] { openQuickDialog(QString()); });
    if (auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        connect(application, &SuperApplication::optionChanged, this, &QuickBar::onOptionChanged);
    // Created on demand: a bar that was never filled from a saved state shows
    // the commands at once rather than after the first settings change.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

QuickBar::~QuickBar()
{
    if (auto* main = qobject_cast<MainWindow*>(mainWindowOf(parent())))
        main->scheduleKitRefresh();
}

QToolButton* QuickBar::makeButton(const char* name, const QString& toolTip, const QString& icon)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    button->setIcon(quickIcon(icon));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void QuickBar::setGroups(const QStringList& groups)
{
    shownGroups_ = groups;
    refresh();
}

// Brings the shown groups in line with the settings and the document before anything is built.
// Without a store it returns early and leaves shownGroups_ as given.
void QuickBar::refresh()
{
    const Json::Value* document = quickDocument();
    if (!document)
        return;
    if (!quickSetting("quickbar.showMultipleGroups") && shownGroups_.size() > 1)
        shownGroups_ = shownGroups_.mid(0, 1);
    if (!shownGroups_.isEmpty()) {
        QSet<QString> used;
        for (const Json::Value& command : *document)
            used.insert(quickText(command, "quick.group"));
        // Counts down so that a removal does not shift the entries still to be checked: with three
        // groups it looks at 2, 1 and 0.
        for (int i = shownGroups_.size(); i-- > 0;) {
            if (!used.contains(shownGroups_.at(i)))
                shownGroups_.removeAt(i);
        }
    }
    rebuildMenu();
    rebuildGroupBars();
}

void QuickBar::rebuildGroupBars()
{
    groupArea_->setSpacing(quickSetting("quickbar.showGroupTitle")
                               ? 0
                               : style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    // Deletion is deferred because the call may come from a button on one of these bars: Remove in
    // its context menu leads through removeCommand() and refresh() to here while the button's
    // signal is still being handled.
    for (QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        groupArea_->removeWidget(bar);
        bar->hide();
        bar->deleteLater();
    }
    for (int i = 0; i < shownGroups_.size(); ++i)
        groupArea_->insertWidget(i, groupBar(shownGroups_.at(i)));
}

QToolBar* QuickBar::groupBar(const QString& group)
{
    auto* bar = new QToolBar(group, this);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        bar->setIconSize(theme->iconSize(this));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (quickSetting("quickbar.showGroupTitle")) {
        auto* title = new QLabel(group, bar);
        title->setTextFormat(Qt::PlainText);
        bar->addWidget(title);
    }
    const Json::Value* document = quickDocument();
    if (!document)
        return bar;
    for (const Json::Value* command : quickCommandsOf(*document, group)) {
        QAction* action = commandAction(*command, bar, true);
        if (!action)
            continue;
        bar->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
            button->setObjectName(QStringLiteral("ActionButton"));
            button->setToolButtonStyle(action->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            button->setAutoRaise(false);
            button->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(button, &QWidget::customContextMenuRequested, this,
                    [this, button](const QPoint& position) { showCommandMenu(button, position); });
        }
    }
    return bar;
}

// A command without a uuid gives null, since a click could not find it again; callers must skip
// null. The lambda keeps the uuid and not the command, whose address may be lost when the document
// changes.
QAction* QuickBar::commandAction(const Json::Value& command, QWidget* parent, bool elide)
{
    const QString uuid = quickText(command, "quick.uuid");
    if (uuid.isEmpty())
        return nullptr;
    const QString group = quickText(command, "quick.group");
    QString label = quickText(command, "quick.label");
    const QString text = quickText(command, "quick.text");
    const QString type = quickText(command, "quick.type");
    // Labels of up to 18 characters stay whole. Longer ones are cut in the middle if they are
    // wider than 36 spaces: at 4 pixels a space that is 144 pixels.
    if (elide && label.size() > 18) {
        const QFontMetrics metrics(parent->font());
        label = metrics.elidedText(label, Qt::ElideMiddle, 36 * metrics.horizontalAdvance(QLatin1Char(' ')));
    }
    // An "&" in an imported label is a character, not a mnemonic.
    QString shown = label;
    // Doubling comes after the cut, so the cut cannot split a doubled "&".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* action = new QAction(quickIcon(quickText(command, "quick.icon")), shown, parent);
    // Labels and texts come from files the user may have imported: shown as text.
    const QString row = QStringLiteral("<tr><td align=right>%1:</td><td><b>%2</b></td></tr>");
    // Each row fills both places in one arg() call, so a "%1" inside a label is left as it is.
    action->setToolTip(QStringLiteral("<table style='white-space:pre'>") + row.arg(tr("Label"), label.toHtmlEscaped())
                       + row.arg(tr("Group"), group.toHtmlEscaped()) + row.arg(tr("Type"), type.toHtmlEscaped())
                       + row.arg(tr("Text"), text.toHtmlEscaped()) + QStringLiteral("</table>"));
    action->setData(uuid);
    connect(action, &QAction::triggered, this, [this, uuid] { runCommand(uuid); });
    return action;
}

void QuickBar::rebuildMenu()
{
    auto* config = new QAction(quickIcon(QStringLiteral("tovik::config")), tr("Config"), quickMenu_);
    // clear() deletes the actions that the menu owns, but only those added to it; the new Config
    // action is not in the list yet and survives.
    quickMenu_->clear();
    quickMenu_->addAction(config);
    connect(config, &QAction::triggered, this, [this] { openQuickDialog(QString()); });
    const Json::Value* document = quickDocument();
    if (!document)
        return;
    std::set<QString> groupNames;
    for (const Json::Value& command : *document)
        groupNames.insert(quickText(command, "quick.group"));
    const QList<const Json::Value*> quick = quickCommandsOf(*document, QStringLiteral("Quick"));
    if (!quick.isEmpty()) {
        quickMenu_->addAction(new LabelAction(tr("Quick"), Qt::AlignLeft, quickMenu_));
        for (const Json::Value* command : quick) {
            if (QAction* action = commandAction(*command, quickMenu_, false))
                quickMenu_->addAction(action);
        }
    }
    if (groupNames.empty())
        return;
    quickMenu_->addAction(new LabelAction(tr("Groups"), Qt::AlignLeft, quickMenu_));
    for (const QString& name : groupNames) {
        auto* entry = new QAction(name, quickMenu_);
        entry->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setData(QStringLiteral("group"));
        entry->setProperty("group", name);
        // Only the bars are rebuilt: rebuildMenu() would delete this action while its own signal
        // is being delivered.
        connect(entry, &QAction::triggered, this, [this, name] {
            toggleGroup(name);
            rebuildGroupBars();
        });
        quickMenu_->addAction(entry);
    }
    updateGroupChecks();
}

// Changes the list and the check marks but not the bars; the caller rebuilds those. With one group
// allowed and "A" shown, toggling "B" leaves just "B", and toggling "B" again leaves none. With
// several allowed, a new group goes to the end.
void QuickBar::toggleGroup(const QString& name)
{
    const bool shown = shownGroups_.contains(name);
    shownGroups_.removeOne(name);
    if (!shown) {
        if (!quickSetting("quickbar.showMultipleGroups"))
            shownGroups_.clear();
        shownGroups_.append(name);
    }
    updateGroupChecks();
}

// Group entries are told from commands by their data, "group" instead of a uuid. With one group
// allowed, only the shown entry is checkable, so the others have no box to tick.
void QuickBar::updateGroupChecks()
{
    const bool multiple = quickSetting("quickbar.showMultipleGroups");
    for (QAction* action : quickMenu_->actions()) {
        if (action->data().toString() != QLatin1String("group"))
            continue;
        const bool shown = shownGroups_.contains(action->property("group").toString());
        action->setCheckable(shown || multiple);
        action->setChecked(shown);
    }
}

// The first command with the uuid decides and ends the search. Only the type "Send Text", in any
// case, with a text that is not empty is run; other types are ignored.
void QuickBar::runCommand(const QString& uuid)
{
    const Json::Value* document = quickDocument();
    if (!document || !window_)
        return;
    for (const Json::Value& command : *document) {
        if (quickText(command, "quick.uuid") != uuid)
            continue;
        const QString text = quickText(command, "quick.text");
        if (quickText(command, "quick.type").compare(QLatin1String("Send Text"), Qt::CaseInsensitive) != 0
            || text.isEmpty())
            return;
        auto* view = dynamic_cast<TerminalView*>(window_->currentView());
        if (!view)
            return;
        // Collapses the selection to the far end and scrolls there before the text is written.
        const qint64 end = std::numeric_limits<qint64>::max();
        view->setSelection(end, end);
        view->setScrollTop(end);
        view->write(unescapeSenderLine(text), Tovik::UserWriteReason);
        view->setFocus();
        return;
    }
}

void QuickBar::showCommandMenu(QToolButton* button, const QPoint& position)
{
    // The uuid is read before exec(), which runs an event loop: a refresh in that time may delete
    // the button. Closing the menu without a choice gives null, which matches neither entry.
    const QString uuid = button->defaultAction() ? button->defaultAction()->data().toString() : QString();
    QMenu menu(this);
    QAction* modify = menu.addAction(tr("&Modify"));
    QAction* remove = menu.addAction(quickIcon(QStringLiteral("tovik::close")), tr("&Remove"));
    QAction* chosen = menu.exec(button->mapToGlobal(position));
    if (chosen == modify)
        openQuickDialog(uuid);
    else if (chosen == remove)
        removeCommand(uuid);
}

// Edits a copy and hands it to the store whole. The document reference and the index are not used
// after the save, which may invalidate both. A group that loses its last command leaves the shown
// groups in refresh().
void QuickBar::removeCommand(const QString& uuid)
{
    CTerminalConfig* store = SessionConnector::sessionStore();
    if (!store)
        return;
    const Json::Value& document = store->quickBarConfig();
    for (Json::ArrayIndex i = 0; document.isArray() && i < document.size(); ++i) {
        if (quickText(document[i], "quick.uuid") != uuid)
            continue;
        Json::Value copy = document;
        Json::Value removed;
        copy.removeIndex(i, &removed);
        store->saveQuickBarConfig(copy);
        refresh();
        return;
    }
}

// An empty uuid opens the dialog on the first shown group, or on no group when none is shown.
// Otherwise the uuid alone says what to select.
void QuickBar::openQuickDialog(const QString& uuid)
{
    const auto& dialog = PaneServices::services().quickCommands;
    if (!dialog)
        return;
    // The dialog may report after this call has returned, and the bar may be gone by then.
    QPointer<QuickBar> self(this);
    dialog(this, uuid, uuid.isEmpty() ? shownGroups_.value(0) : QString(), [self](bool accepted, const QString& group) {
        if (!self || !accepted)
            return;
        if (self->shownGroups_.isEmpty() && !group.isEmpty())
            self->shownGroups_.append(group);
        self->refresh();
    });
}

void QuickBar::onOptionChanged(const QByteArray& name, const QVariant& value)
{
    if (!value.isValid())
        return;
    static const QSet<QByteArray> refreshing{"quickbar.showCommandsInOrder", "quickbar.showGroupTitle",
                                             "quickbar.showMultipleGroups"};
    if (refreshing.contains(name))
        refresh();
}

// Acts on the first show only: the bar starts at height 0 and gets its height on the next pass of
// the event loop. With a duration of 0, start() sets the end value at once.
void QuickBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    setMaximumHeight(0);
    QTimer::singleShot(0, this, [this] {
        auto* animation = new QPropertyAnimation(this, "maximumHeight", this);
        animation->setStartValue(0);
        animation->setEndValue(sizeHint().height());
        animation->setEasingCurve(QEasingCurve::OutQuad);
        animation->setDuration(0);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
