/*
 * Runs a window of terminal tabs: it stacks a search pane and two bars below the view area in one
 * vertical splitter, links searches and file transfers to the widgets that show them, and decides
 * on closing and drops. onLayoutCreated() has to build the splitter before a bar or the search
 * pane can be placed. The pane and bars are made on first use and held by QPointer, so one that
 * was destroyed is made again. Search requests go from the pane through activeTextView() to the
 * text, while transfer events arrive queued and change labels only while the transfer bar is
 * visible.
 */
#include "terminal/view/TerminalWindow.h"

#include "app/SuperApplication.h"
#include "app/WidgetUtils.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "kit/SearchPaneAccess.h"
#include "session/CTerminalConfig.h"
#include "session/LanguageSystem.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "terminal/view/QuickBarAccess.h"
#include "terminal/view/ShellQuote.h"
#include "terminal/view/TerminalServices.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TransferBarAccess.h"
#include "terminal/view/TransferCenterAccess.h"
#include "text/editor/SearchRequest.h"
#include "text/widgets/TextViewBars.h"
#include "widgets/StatusBar.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSplitter>


namespace {

// One flag for all terminal windows of the process; closeEvent() reads it to skip its question.
bool unattendedWindowQuit = false;

// Stacked under the view area in this order.
const QStringList& columnOrder()
{
    static const QStringList order{QStringLiteral("SearchPane"), QStringLiteral("QuickBar"),
        QStringLiteral("TransferBar")};
    return order;
}

} // namespace

TerminalWindow::TerminalWindow(QWidget* parent)
    : KitWindow(parent)
{
    // TerminalWidget::paste() compares this name before it uses the sender pane, so changing it
    // here alone would stop line by line pasting.
    setObjectName(QStringLiteral("TerminalWindow"));
    // A session opened twice gets a second tab, never the first one back.
    setReuseOpenViews(false);
    // Without this Qt delivers no drag or drop events to the window, and dragEnterEvent() and
    // dropEvent() would not run.
    setAcceptDrops(true);
}

void TerminalWindow::setUnattendedQuit(bool unattended)
{
    unattendedWindowQuit = unattended;
}

TerminalWindow::~TerminalWindow()
{
    // The flag is set only in onInitialized(), so a window destroyed before that has nothing to
    // remove. The application object may also be gone already, which makes instance() null.
    if (filterInstalled_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QStringList TerminalWindow::barNames() const
{
    return {QStringLiteral("MenuBar"), QStringLiteral("StatusBar"), QStringLiteral("QuickBar"),
        QStringLiteral("TransferBar")};
}

QStringList TerminalWindow::paneNames() const
{
    return {QStringLiteral("ExplorerPane"), QStringLiteral("FilerPane"), QStringLiteral("OutlinePane"),
        QStringLiteral("SenderPane"), QStringLiteral("SessionPane"), QStringLiteral("ShellPane"),
        QStringLiteral("TransferPane")};
}

CKitConfig* TerminalWindow::kitConfig() const
{
    // The store can be null, and null is then returned; loading happens here on the first call
    // that finds the store unloaded.
    CTerminalConfig* store = SessionConnector::sessionStore();
    // Loaded once per store: sessions, history, menus and tool bars.
    if (store && !store->isLoaded())
        store->load();
    return store;
}

// ---- Layout

void TerminalWindow::onLayoutCreated()
{
    QWidget* centre = centralWidget();
    centralColumn_ = new QSplitter(Qt::Vertical, this);
    // Adding the old centre to the splitter takes it out of the main window first. QMainWindow
    // deletes a central widget that is replaced while still in place, so this must come before
    // setCentralWidget(). It also gives the centre index 0, which the later insertions rely on.
    centralColumn_->addWidget(centre);
    setCentralWidget(centralColumn_);
}

bool TerminalWindow::insertIntoCentralColumn(QWidget* widget)
{
    // False means either that the splitter does not exist yet or that the widget is already in it;
    // in both cases nothing moves.
    if (!centralColumn_ || centralColumn_->indexOf(widget) >= 0)
        return false;
    const int position = columnOrder().indexOf(widget->objectName());
    int n = centralColumn_->count();
    // Walks up from the bottom past widgets that belong at or below the new one, and stops at 1 so
    // the centre stays on top. With centre, SearchPane and TransferBar in place, QuickBar has
    // position 1: n goes from 3 to 2, since TransferBar is 2, and stops because SearchPane is 0. A
    // name missing from the order has position -1 and lands directly under the centre.
    while (n > 1 && columnOrder().indexOf(centralColumn_->widget(n - 1)->objectName()) >= position)
        --n;
    centralColumn_->insertWidget(n, widget);
    return true;
}

void TerminalWindow::buildDefaultLayout()
{
    // TransferPane is the one name from paneNames() left out, so this layout does not ask for it;
    // a new transfer then brings up the transfer bar instead.
    for (const char* pane : {"ExplorerPane", "FilerPane", "SessionPane", "OutlinePane", "SenderPane", "ShellPane"})
        setPaneVisible(QLatin1String(pane), true);
    showQuickBar();
    KitWindow::buildDefaultLayout();
}

// ---- Bars

void TerminalWindow::showQuickBar()
{
    if (!quickBar_) {
        QWidget* bar = TerminalServices::makeBar(this, QStringLiteral("QuickBar"));
        if (!bar)
            return;
        bar->setObjectName(QStringLiteral("QuickBar"));
        bar->setWindowTitle(barOrPaneTitle(QStringLiteral("QuickBar")));
        bar->setAttribute(Qt::WA_StyledBackground);
        quickBar_ = bar;
        // A raw pointer into the same object as quickBar_, null if the bar lacks the interface. It
        // is not cleared when the bar is destroyed, so read it through quickBarAccess(), which
        // tests the QPointer first.
        quickGroups_ = dynamic_cast<QuickBarAccess*>(bar);
        insertIntoCentralColumn(bar);
    }
    quickBar_->show();
}

void TerminalWindow::hideQuickBar()
{
    if (quickBar_)
        quickBar_->hide();
}

bool TerminalWindow::showTransferBar()
{
    if (!transferBar_) {
        QWidget* bar = TerminalServices::makeBar(this, QStringLiteral("TransferBar"));
        if (!bar)
            return false;
        bar->setObjectName(QStringLiteral("TransferBar"));
        bar->setWindowTitle(barOrPaneTitle(QStringLiteral("TransferBar")));
        bar->setAttribute(Qt::WA_StyledBackground);
        // Closing the bar destroys it and clears transferBar_, so the next call builds a new one;
        // hiding it would keep the object.
        bar->setAttribute(Qt::WA_DeleteOnClose);
        bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        transferLabels_ = dynamic_cast<TransferBarAccess*>(bar);
        if (transferLabels_) {
            transferLabels_->onShowTransferPane(this, [this] {
                // Queued, so the pane opens from the event loop after the bar's callback has
                // returned, not in the middle of it.
                QMetaObject::invokeMethod(this, [this] { setPaneVisible(QStringLiteral("TransferPane"), true); },
                                          Qt::QueuedConnection);
            });
        }
        transferBar_ = bar;
    }
    // The result tells whether the bar was inserted now; a bar already in the column gives false,
    // which is not an error.
    return insertIntoCentralColumn(transferBar_);
}

void TerminalWindow::toggleBar(const QString& name)
{
    const QString bar = normalizeBarName(name);
    if (bar == QLatin1String("QuickBar")) {
        // isHidden() asks whether the bar itself was hidden, while isVisible() would also be false
        // when only the window is not on screen. The toggle therefore works on a window that is
        // not shown yet.
        if (quickBar_ && !quickBar_->isHidden())
            hideQuickBar();
        else
            showQuickBar();
        return;
    }
    QWidget* widget = bar == QLatin1String("MenuBar") ? menuWidget()
        : bar == QLatin1String("StatusBar")            ? static_cast<QWidget*>(kitStatusBar())
                                                        : nullptr;
    if (widget)
        widget->setVisible(widget->isHidden());
    else
        KitWindow::toggleBar(bar);
}

void TerminalWindow::setBarVisible(const QString& name, bool visible)
{
    const QString bar = normalizeBarName(name);
    if (bar == QLatin1String("QuickBar"))
        visible ? showQuickBar() : hideQuickBar();
    else if (bar == QLatin1String("MenuBar") && menuWidget())
        menuWidget()->setVisible(visible);
    else if (bar == QLatin1String("StatusBar") && kitStatusBar())
        static_cast<QWidget*>(kitStatusBar())->setVisible(visible);
    else
        KitWindow::setBarVisible(bar, visible);
}

bool TerminalWindow::restoreExtraState(QDataStream& in, bool snapshot)
{
    // The state is wrapped in one byte array, so the outer stream ends up behind the whole record
    // even if the inner fields are read only in part.
    QByteArray record;
    in >> record;
    QDataStream inner(record);
    bool visible = false;
    inner >> visible;
    qint32 count = 0;
    inner >> count;
    QStringList groups;
    // The count comes from stored data, so the stream status also ends the loop. With a count of 3
    // and only two names stored, the third read fails and two groups are kept.
    for (qint32 i = 0; i < count && inner.status() == QDataStream::Ok; ++i) {
        QString group;
        inner >> group;
        if (inner.status() == QDataStream::Ok)
            groups.append(group);
    }
    if (!snapshot) {
        // The bar is created even if it was saved as hidden, because the groups can only be set on
        // an existing bar; it is hidden again below. A snapshot leaves the groups alone and
        // applies only the hidden state.
        showQuickBar();
        if (QuickBarAccess* bar = quickBarAccess())
            bar->setGroups(groups);
    }
    if (!visible)
        hideQuickBar();
    return true;
}

void TerminalWindow::saveExtraState(QDataStream& out)
{
    QByteArray record;
    QDataStream inner(&record, QIODevice::WriteOnly);
    QStringList groups;
    if (QuickBarAccess* bar = quickBarAccess())
        groups = bar->groups();
    // The order visible flag, 32-bit count, names must match restoreExtraState(). The casts fix
    // the stored types, so the width on disk does not depend on what size() returns.
    inner << bool(quickBar_ && !quickBar_->isHidden());
    inner << qint32(groups.size());
    for (const QString& group : groups)
        inner << group;
    out << record;
}

// ---- Search pane

bool TerminalWindow::isSearchPaneName(const QString& name)
{
    // All five names stand for one and the same pane; which of them is meant matters only for the
    // mode that showSearchPane() picks.
    static const QStringList names{QStringLiteral("SearchPane"), QStringLiteral("FindPane"),
        QStringLiteral("FindInFilesPane"), QStringLiteral("ReplacePane"), QStringLiteral("ReplaceInFilesPane")};
    return names.contains(normalizePaneName(name));
}

QWidget* TerminalWindow::ensureSearchPane()
{
    if (searchPane_)
        return searchPane_;
    QWidget* pane = createPane(this, QStringLiteral("SearchPane"));
    if (!pane)
        return nullptr;
    // Stored once the pane exists, so the connections below are made a single time per pane; a
    // second call returns early at the top.
    searchPane_ = pane;
    if (KitView* view = currentView()) {
        const QString url = view->url();
        if (auto* search = dynamic_cast<SearchPaneAccess*>(pane); search && !url.isEmpty() && !isInternalUrl(url))
            search->setDocumentPath(url);
    }
    if (auto* search = dynamic_cast<SearchPaneAccess*>(pane)) {
        search->setEnterSearchesBackward(true);
        // The pane is the context object of both connections. Qt drops them when the pane is
        // destroyed, so the captured raw pointer is not used after that.
        connect(this, &KitWindow::doSearch, pane,
            [search](bool forward, const QString& findText) { search->doSearch(forward, findText); });
        connect(this, &TerminalWindow::setupSearch, pane,
            [search](int mode, const QString& text) { search->setupSearch(mode, text); });
        qRegisterMetaType<QSharedPointer<SearchRequest>>();
        SearchPaneAccess::Handlers handlers;
        handlers.request = [this](const QSharedPointer<SearchRequest>& request) { onSearchRequest(request); };
        handlers.highlight = [this] { highlightSearchResults(); };
        handlers.incrementalReset = [this] { onSearchIncrementalReset(); };
        search->connectHandlers(this, handlers);
    }
    return pane;
}

void TerminalWindow::showSearchPane(const QString& name, const QString& searchText)
{
    QWidget* pane = ensureSearchPane();
    if (!pane || !centralColumn_)
        return;
    // The window keeps its focus widget while another window is active (a
    // dialog that opened a tab gave it the focus there): that is the text
    // the bar searches.
    noteSearchTarget(pane);
    QString text = searchText;
    // Null and empty differ here: a null string, as setPaneVisible() passes, takes the search text
    // from the active view, while an empty one that is not null is kept as it is.
    if (text.isNull()) {
        if (TextView* view = activeTextView())
            text = view->currentSearchText();
    }
    const QString normalized = normalizePaneName(name);
    int mode = FindMode;
    if (normalized == QLatin1String("FindInFilesPane"))
        mode = FindInFilesMode;
    else if (normalized == QLatin1String("ReplacePane"))
        mode = ReplaceMode;
    else if (normalized == QLatin1String("ReplaceInFilesPane"))
        mode = ReplaceInFilesMode;
    centralColumn_->setUpdatesEnabled(false);
    // A pane inserted in an extended mode and still at its preferred height is taken out of the
    // splitter, so that the insertion below places it afresh for the new mode. At any other height
    // it stays in and keeps its size. Reparenting hides a widget, hence the show() further down.
    if (searchPaneExtended_ && pane->height() == pane->sizeHint().height())
        pane->setParent(this);
    Q_EMIT setupSearch(mode, text);
    if (insertIntoCentralColumn(pane)) {
        // The centre takes the extra height when the window grows, and the widget below it keeps
        // its own.
        centralColumn_->setStretchFactor(0, 1);
        centralColumn_->setStretchFactor(1, 0);
        centralColumn_->setCollapsible(centralColumn_->indexOf(pane), false);
        searchPaneExtended_ = mode != FindMode;
    }
    pane->show();
    pane->setFocus();
    centralColumn_->setUpdatesEnabled(true);
}

void TerminalWindow::hideSearchPane()
{
    // Hiding the bar moves the focus on, maybe into another text: the marks
    // and the keys belong to the one it searched.
    const QPointer<TextView> searched = lastFocusedText();
    if (KitPane* pane = findPane(QStringLiteral("SearchPane")))
        pane->hide();
    else if (searchPane_)
        searchPane_->hide();
    // The marks go with the bar, and the keys back to the text it searched.
    if (searched)
        noteFocusedText(searched);
    // Has to follow the hiding: the pane is no longer visible then, so highlightSearchResults()
    // passes a null pattern to the view.
    highlightSearchResults();
    if (searched)
        searched->setFocus(Qt::ActiveWindowFocusReason);
    else
        focusActiveView();
}

void TerminalWindow::setPaneVisible(const QString& name, bool visible)
{
    if (!isSearchPaneName(name)) {
        KitWindow::setPaneVisible(name, visible);
        return;
    }
    if (visible)
        showSearchPane(name, QString());
    else
        hideSearchPane();
}

bool TerminalWindow::isPaneVisible(const QString& name) const
{
    if (!isSearchPaneName(name))
        return KitWindow::isPaneVisible(name);
    if (!searchPane_ || !searchPane_->isVisible())
        return false;
    const auto* search = dynamic_cast<const SearchPaneAccess*>(searchPane_.data());
    // A pane without the search interface counts as plain find. In ReplaceMode, for example,
    // "ReplacePane" gives true, "FindPane" gives false and "SearchPane" gives true, since it
    // matches any mode.
    const int mode = search ? search->searchMode() : FindMode;
    if (name == QLatin1String("FindPane"))
        return mode == FindMode;
    if (name == QLatin1String("FindInFilesPane"))
        return mode == FindInFilesMode;
    if (name == QLatin1String("ReplacePane"))
        return mode == ReplaceMode;
    if (name == QLatin1String("ReplaceInFilesPane"))
        return mode == ReplaceInFilesMode;
    return true;
}

TextView* TerminalWindow::activeTextView() const
{
    // Tries the last focused text, then the main window's active text, then this window's current
    // view. All three can fail, so callers must check for null.
    if (TextView* text = lastFocusedText())
        return text;
    if (auto* main = qobject_cast<MainWindow*>(mainWindowOf(const_cast<TerminalWindow*>(this)))) {
        if (TextView* text = main->activeText())
            return text;
    }
    return dynamic_cast<TextView*>(currentView());
}

void TerminalWindow::highlightSearchResults()
{
    TextView* view = activeTextView();
    if (!searchPane_ || !view)
        return;
    auto* search = dynamic_cast<SearchPaneAccess*>(searchPane_.data());
    const bool wanted = option("text.highlightSearchResults").toBool() && search && search->highlightRequested()
        && searchPane_->isVisible();
    std::shared_ptr<DeluxeRegex> pattern;
    // The pattern is compiled for the codec of this view, so it cannot be shared between views. If
    // the option is off, the pane does not ask for marks or it is hidden, the pattern stays null.
    if (wanted)
        pattern = search->compilePattern(view->codec(), view->codecDescriptor());
    view->highlightMatches(search && search->inSelection(), pattern);
}

void TerminalWindow::onSearchRequest(const QSharedPointer<SearchRequest>& request)
{
    if (TextView* view = activeTextView(); view && request)
        view->executeSearchRequest(request);
}

void TerminalWindow::onSearchIncrementalReset()
{
    if (TextView* view = activeTextView())
        view->resetIncrementalSearch();
}

// ---- Signals of the window

void TerminalWindow::onInitialized()
{
    connectWindowSignals();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installNativeEventFilter(this);
        filterInstalled_ = true;
    }
}

void TerminalWindow::connectWindowSignals()
{
    // Queued, so the work runs after the focus change has been dealt with. The marks are refreshed
    // for any view, the transfer request is for terminal views only.
    connect(this, &KitWindow::viewGotFocus, this,
        [this](const QVariant& value) {
            if (auto* view = dynamic_cast<TerminalView*>(kitViewFromVariant(value)))
                view->requestTransfer();
            highlightSearchResults();
        },
        Qt::QueuedConnection);
    connect(this, &TerminalWindow::lazyOpenSessions, this,
        [this](const QStringList& paths, KitGroup* group) { open(paths, group); }, Qt::QueuedConnection);
    if (TransferCenterAccess* center = TerminalServices::transferCenter()) {
        center->onTransferChanged(this, [this](const QString& uuid, int action) { onTransferChanged(uuid, action); },
            Qt::QueuedConnection);
        center->onTransferStateChanged(this, [this](const QString& uuid, int) { onTransferStateChanged(uuid); },
            Qt::QueuedConnection);
    }
}

void TerminalWindow::onTransferChanged(const QString& uuid, int action)
{
    switch (action) {
    case 0:
        // The bar is brought up only when the full transfer pane is not on screen. The label is
        // then added only if the bar is really visible, because shownTransferBar() gives null
        // otherwise.
        if (!isPaneVisible(QStringLiteral("TransferPane")))
            showTransferBar();
        if (TransferBarAccess* bar = shownTransferBar())
            bar->addLabel(uuid);
        break;
    case 4:
        if (TransferBarAccess* bar = shownTransferBar())
            bar->updateLabel(uuid);
        break;
    case 2:
        if (TransferBarAccess* bar = shownTransferBar()) {
            // The label may be missing, for instance if the bar was hidden when the transfer
            // began. deleteLater() lets events already running on the label finish first.
            if (QWidget* label = bar->findLabel(uuid))
                label->deleteLater();
        }
        break;
    default:
        break;
    }
}

void TerminalWindow::onTransferStateChanged(const QString& uuid)
{
    if (TransferBarAccess* bar = shownTransferBar())
        bar->updateLabel(uuid);
}

QuickBarAccess* TerminalWindow::quickBarAccess() const
{
    return quickBar_ ? quickGroups_ : nullptr;
}

TransferBarAccess* TerminalWindow::shownTransferBar() const
{
    // Testing the QPointer first guards the raw interface pointer, which is left dangling once the
    // bar has been closed and deleted.
    return transferBar_ && transferBar_->isVisible() ? transferLabels_ : nullptr;
}

// ---- Script operations

void TerminalWindow::openSessionDialog(const QString&, KitGroup*) { openSessionDialog(); }
void TerminalWindow::openSessionDialog(const QString&) { openSessionDialog(); }

// Both other overloads end here and ignore their url and group; without a main window nothing
// happens.
void TerminalWindow::openSessionDialog()
{
    if (auto* main = qobject_cast<MainWindow*>(mainWindowOf(this)))
        main->showCommandPalette(QStringLiteral("tm"));
}

QStringList TerminalWindow::schemes() const
{
    QStringList names;
    if (CTerminalConfig* store = SessionConnector::sessionStore()) {
        for (const auto& language : store->terminalLanguages()) {
            // Languages without a system name are left out, and with no store the list is empty.
            if (!language->system.isEmpty())
                names.append(language->system);
        }
    }
    return names;
}

void TerminalWindow::syncInputDialog() { TerminalServices::openSyncInput(this); }

// ---- Closing

void TerminalWindow::closeEvent(QCloseEvent* event)
{
    bool terminals = false;
    // One terminal view among the tabs is enough to ask; a window without any closes without this
    // question.
    for (KitView* view : findViews(QString(), false))
        terminals = terminals || dynamic_cast<TerminalView*>(view) != nullptr;
    if (terminals && !unattendedWindowQuit && option("kit.askBeforeCloseWindow").toBool()) {
        if (QWidget* main = mainWindowOf(this)) {
            bool dontAsk = false;
            const QMessageBox::StandardButton answer = KitPrompts::questionWithDontShowAgain(main,
                MainWindow::tr("Close"),
                MainWindow::tr("One or more sessions are open.\nDo you want to close the current window?"),
                QMessageBox::Yes | QMessageBox::No, &dontAsk);
            // Escape and a dialog closed without a button count as No. The tick for not asking
            // again is stored only after a Yes, because this branch returns before setOption().
            if (answer == QMessageBox::No || answer == QMessageBox::Escape || answer == QMessageBox::NoButton) {
                event->ignore();
                return;
            }
            setOption("kit.askBeforeCloseWindow", !dontAsk);
        }
    }
    KitWindow::closeEvent(event);
}

// ---- Drops

bool TerminalWindow::dropTarget(const QMimeData* data, TerminalView** view, QStringList* paths, bool* localShell)
{
    KitView* current = currentView();
    // A pending tab is loaded first, before its protocol is asked for. acceptsDrop() comes through
    // here as well, so merely dragging over such a tab already loads it.
    if (current && current->isPending())
        current->loadUrlIfPending();
    auto* terminal = dynamic_cast<TerminalView*>(current);
    if (!terminal || !data || !data->hasUrls())
        return false;
    *localShell = terminal->protocolName() == QLatin1String("Shell");
    *paths = localFilesFromUrls(data->urls(), *localShell);
    *view = terminal;
    return !paths->isEmpty();
}

bool TerminalWindow::acceptsDrop(const QMimeData* data)
{
    TerminalView* view = nullptr;
    QStringList paths;
    bool localShell = false;
    // A local shell takes names at any time, since they are only typed; a remote tab refuses while
    // a modem transfer is running.
    return dropTarget(data, &view, &paths, &localShell) && (localShell || !view->isModemTransmitting());
}

bool TerminalWindow::dropData(const QMimeData* data)
{
    TerminalView* view = nullptr;
    QStringList paths;
    bool localShell = false;
    if (!dropTarget(data, &view, &paths, &localShell))
        return false;
    if (!localShell) {
        view->dropFiles(paths);
        return true;
    }
    // Typed into a shell: each name is one word to it, whatever it holds, and
    // a name that no quoting keeps on one line is not typed at all.
    const QStringList refused = ShellQuote::untypable(paths);
    // One bad name stops the whole drop, so no partial list reaches the shell. The result is still
    // true because the drop was handled, with the message as its answer.
    if (!refused.isEmpty()) {
        TextViewBars::showMessageBar(view, QStringLiteral("SessionErrorMessage"), QString(),
            tr("These names hold control characters or line breaks and were not typed: %1")
                .arg(refused.join(QStringLiteral(", "))),
            Tovik::ErrorMessage, 0);
        return true;
    }
    QStringList words;
    for (const QString& path : paths)
        words.append(ShellQuote::quote(path));
    // Two files arrive as two quoted words with one space between them. No line end is added, so
    // the shell does not run the line until the user enters it.
    view->write(words.join(QLatin1Char(' ')), Tovik::UserWriteReason);
    return true;
}

void TerminalWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TerminalWindow::dropEvent(QDropEvent* event)
{
    if (dropData(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---- Clock changes

void TerminalWindow::resetLocalBaseTimes()
{
    // Read once before the loop, so all tabs get exactly the same base time.
    const qlonglong now = QDateTime::currentMSecsSinceEpoch();
    for (KitView* view : findViews(name(), false)) {
        if (view->isPending())
            continue;
        if (auto* terminal = dynamic_cast<TerminalView*>(view))
            terminal->setLocalBaseTime(now);
    }
}

bool TerminalWindow::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
#ifdef Q_OS_WIN
    // The type test must come first, as only for this event type is the message pointer known to
    // be a MSG. Windows sends WM_TIMECHANGE when the system clock is set.
    if (eventType == "windows_generic_MSG" && static_cast<MSG*>(message)->message == WM_TIMECHANGE)
        resetLocalBaseTimes();
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False lets the message go on to Qt and to other filters; this one only listens.
    return false;
}
