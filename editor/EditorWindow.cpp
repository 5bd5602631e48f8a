/*
 * Runs a window of editor views: it lays out and drives the search bar, opens and saves files, and
 * puts tool output into documents. One search pane serves find and replace, in a text or in files,
 * and is built on first demand. Its requests come back through handlers and go either to the
 * runner for files or to the text from activeTextView(), where the last focused text is the first
 * choice. The pane takes the focus itself, so the search target must be noted before that. Chosen
 * and dropped files open through a queued signal.
 */
#include "editor/EditorWindow.h"

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "app/WidgetUtils.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorView.h"
#include "editor/EditorViewConfig.h"
#include "editor/FindInFilesRunner.h"
#include "editor/InsertFileDialog.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/MainWindow.h"
#include "kit/SearchPaneAccess.h"
#include "text/editor/SearchRequest.h"
#include "text/widgets/TextView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QSet>
#include <QSplitter>


namespace {

int searchModeOfPane(const QString& normalized)
{
    if (normalized == QLatin1String("FindInFilesPane"))
        return EditorWindow::FindInFilesMode;
    if (normalized == QLatin1String("ReplacePane"))
        return EditorWindow::ReplaceMode;
    if (normalized == QLatin1String("ReplaceInFilesPane"))
        return EditorWindow::ReplaceInFilesMode;
    return EditorWindow::FindMode;
}

// Queued connections copy their arguments by meta type; lazyOpenFiles carries a KitGroup pointer
// that way and needs it registered before the first emit.
const int windowTypes = [] {
    qRegisterMetaType<KitGroup*>();
    qRegisterMetaType<QSharedPointer<SearchRequest>>();
    return 0;
}();

} // namespace

EditorWindow::EditorWindow(QWidget* parent)
    : KitWindow(parent)
{
    (void)windowTypes;
    setObjectName(QStringLiteral("EditorWindow"));
}

EditorWindow::~EditorWindow() = default;

// ---- Set-up

QStringList EditorWindow::barNames() const
{
    return {QStringLiteral("MenuBar"), QStringLiteral("StatusBar")};
}

QStringList EditorWindow::paneNames() const
{
    return {QStringLiteral("ExplorerPane"), QStringLiteral("OutlinePane"), QStringLiteral("OutputPane"),
            QStringLiteral("ShellPane")};
}

// The first call loads the configuration, whoever makes it. A missing instance comes back as null,
// which schemes() allows for.
CKitConfig* EditorWindow::kitConfig() const
{
    CEditorConfig* config = CEditorConfig::instance();
    // Languages, history, menus and tool bars are read once for the program.
    if (config && !config->isLoaded()) {
        CEditorConfig::setInUse(config);
        config->load();
    }
    return config;
}

// The centre becomes the splitter's first item, so that showSearchPane() can later add the search
// bar below it.
void EditorWindow::onLayoutCreated()
{
    QWidget* centre = centralWidget();
    bottomColumn_ = new QSplitter(Qt::Vertical, this);
    bottomColumn_->addWidget(centre);
    setCentralWidget(bottomColumn_);
}

// None of these names is a search pane, so setPaneVisible() hands them to the base class before
// the base layout is built.
void EditorWindow::buildDefaultLayout()
{
    for (const char* pane : {"ExplorerPane", "OutlinePane", "OutputPane", "ShellPane"})
        setPaneVisible(QLatin1String(pane), true);
    KitWindow::buildDefaultLayout();
}

void EditorWindow::onInitialized()
{
    // Queued, so the highlighting runs once the focus change is over and activeTextView() sees its
    // outcome.
    connect(this, &KitWindow::viewGotFocus, this, &EditorWindow::onSearchHighlight, Qt::QueuedConnection);
    connect(this, &EditorWindow::lazyOpenFiles, this,
            [this](const QStringList& paths, KitGroup* group) { open(paths, group); }, Qt::QueuedConnection);
}

QStringList EditorWindow::schemes() const
{
    const CEditorConfig* config = static_cast<const CEditorConfig*>(kitConfig());
    return config ? config->languageNames() : QStringList();
}

// ---- Search pane

bool EditorWindow::isSearchPaneName(const QString& name)
{
    // Five names stand for one widget and differ in the mode it is shown in. setPaneVisible() and
    // isPaneVisible() part ways with the base class on this test.
    static const QStringList names{QStringLiteral("SearchPane"), QStringLiteral("FindPane"),
                                   QStringLiteral("FindInFilesPane"), QStringLiteral("ReplacePane"),
                                   QStringLiteral("ReplaceInFilesPane")};
    return names.contains(normalizePaneName(name));
}

// Builds and wires the pane once; later calls return the same widget, so the connections below are
// not doubled.
QWidget* EditorWindow::searchPane()
{
    if (searchPane_)
        return searchPane_;
    QWidget* pane = createPane(this, QStringLiteral("SearchPane"));
    if (!pane)
        return nullptr;
    searchPane_ = pane;
    if (KitView* view = currentView()) {
        const QString url = view->url();
        if (auto* search = dynamic_cast<SearchPaneAccess*>(pane); search && !url.isEmpty() && !isInternalUrl(url))
            search->setDocumentPath(url);
    }
    if (auto* search = dynamic_cast<SearchPaneAccess*>(pane)) {
        // The pane is the context object: the connections end with it, so the captured pointer
        // into it is not used after its death.
        connect(this, &KitWindow::doSearch, pane,
                [search](bool forward, const QString& findText) { search->doSearch(forward, findText); });
        connect(this, &EditorWindow::setupSearch, pane,
                [search](int mode, const QString& text) { search->setupSearch(mode, text); });
        SearchPaneAccess::Handlers handlers;
        handlers.request = [this](const QSharedPointer<SearchRequest>& request) { onSearchRequest(request); };
        handlers.highlight = [this] { onSearchHighlight(); };
        handlers.incrementalReset = [this] { onSearchIncrementalReset(); };
        handlers.stop = [this] { onSearchStop(); };
        search->connectHandlers(this, handlers);
    }
    return pane;
}

void EditorWindow::showSearchPane(const QString& name, const QString& searchText)
{
    QWidget* pane = searchPane();
    if (!pane || !bottomColumn_)
        return;
    // The window keeps its focus widget while another window is active (a
    // dialog that opened a tab gave it the focus there): that is the text
    // the bar searches.
    noteSearchTarget(pane);
    QString text = searchText;
    // A null text asks for the one the active view suggests; an empty but not null text is taken
    // as given.
    if (text.isNull()) {
        if (TextView* view = activeTextView())
            text = view->currentSearchText();
    }
    const int mode = searchModeOfPane(normalizePaneName(name));
    bottomColumn_->setUpdatesEnabled(false);
    // An extended pane still at its natural height is taken out of the splitter, and the block
    // below puts it back to be sized for the new mode. A pane of another height, such as one the
    // user has dragged, stays in place.
    if (searchPaneExtended_ && pane->height() == pane->sizeHint().height())
        pane->setParent(this);
    Q_EMIT setupSearch(mode, text);
    if (bottomColumn_->indexOf(pane) < 0) {
        bottomColumn_->addWidget(pane);
        bottomColumn_->setStretchFactor(0, 1);
        bottomColumn_->setStretchFactor(1, 0);
        bottomColumn_->setCollapsible(bottomColumn_->indexOf(pane), false);
        // Opened for replace this is true; a later switch to find at natural height then inserts
        // the pane anew and sets it to false. The next switch from find to replace leaves the pane
        // where it is.
        searchPaneExtended_ = mode != FindMode;
    }
    pane->show();
    pane->setFocus(Qt::ActiveWindowFocusReason);
    bottomColumn_->setUpdatesEnabled(true);
}

void EditorWindow::hideSearchPane()
{
    // Hiding the bar moves the focus on, maybe into another text: the marks
    // and the keys belong to the one it searched.
    const QPointer<TextView> searched = lastFocusedText();
    // The pane may sit in a dock or in the splitter. In the splitter it is hidden but not removed,
    // so the next showing finds it there at its old place.
    if (KitPane* docked = kitPaneFromVariant(KitWindow::pane(QStringLiteral("SearchPane")))) {
        if (KitDock* dock = findKitDock(docked))
            dock->removePane(dock->indexOfPane(docked));
        else
            docked->hide();
    } else if (searchPane_) {
        searchPane_->hide();
    }
    // The keys go back to the text the bar searched.
    if (searched) {
        // Hiding may have made another text the last focused one, so the old one is noted again
        // before it gets the focus.
        noteFocusedText(searched);
        searched->setFocus(Qt::ActiveWindowFocusReason);
    } else {
        focusActiveView();
    }
}

void EditorWindow::setPaneVisible(const QString& name, bool visible)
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

bool EditorWindow::isPaneVisible(const QString& name) const
{
    if (!isSearchPaneName(name))
        return KitWindow::isPaneVisible(name);
    if (!searchPane_ || !searchPane_->isVisible())
        return false;
    // One widget answers for all the names: in replace mode ReplacePane and SearchPane count as
    // visible, FindPane does not.
    const auto* search = dynamic_cast<const SearchPaneAccess*>(searchPane_.data());
    const int mode = search ? search->searchMode() : FindMode;
    const QString normalized = normalizePaneName(name);
    if (normalized == QLatin1String("SearchPane"))
        return true;
    return searchModeOfPane(normalized) == mode;
}

// The last focused text wins, because the search bar itself holds the focus while it is used. Then
// come the main window's text and this window's current view; the result is null if there is none.
TextView* EditorWindow::activeTextView() const
{
    if (TextView* text = lastFocusedText())
        return text;
    if (auto* main = qobject_cast<MainWindow*>(mainWindowOf(const_cast<EditorWindow*>(this)))) {
        if (TextView* text = main->activeText())
            return text;
    }
    return dynamic_cast<TextView*>(currentView());
}

void EditorWindow::onSearchRequest(const QSharedPointer<SearchRequest>& request)
{
    if (!request)
        return;
    FindInFilesRunner* runner = FindInFilesRunner::installed();
    if (!runner || !runner->runsInFiles(*request)) {
        if (TextView* target = activeTextView()) {
            // Connected before the search starts so that its first report is not missed. The
            // unique connection keeps repeated searches in one text from reporting twice.
            if (dynamic_cast<SearchPaneAccess*>(searchPane_.data()))
                connect(target, &TextView::searchRunningChanged, this, &EditorWindow::onSearchRunningChanged,
                        Qt::UniqueConnection);
            target->executeSearchRequest(request);
        }
        return;
    }
    QSet<QString> openFiles;
    // Urls are stored in lower case, so a lookup in this set has to lower its key too. Views not
    // yet loaded are left out.
    for (KitView* view : findViews(kitNameOf(KitKind::Editor), false)) {
        if (view->isLoaded())
            openFiles.insert(view->url().toLower());
    }
    // Opening by url would load the results into a blank untitled tab.
    const QString results = QStringLiteral("::Find Result");
    if (findView(name(), results))
        open(results, true, QStringLiteral("After"));
    else
        newView(results, true, QStringLiteral("After"), nullptr);
    // Named, not taken as the text with the focus: the bar keeps it, and the
    // text it had before is no result view.
    KitView* resultView = findView(name(), results);
    int leading = 0;
    int trailing = 0;
    if (request->options & SearchRequest::Context) {
        trailing = option("grep.trailingContextLines").toInt();
        leading = option("grep.leadingContextLines").toInt();
    }
    // The pane's record is a plain request: its Where text and base folder
    // are read from the pane, filled by the same action.
    const auto* search = dynamic_cast<SearchPaneAccess*>(searchPane_.data());
    const QString where = search ? search->whereText() : QString();
    const QString base = search ? search->baseFolder() : QString();
    runner->start(this, request, where, base, openFiles, leading, trailing,
                  resultView ? qobject_cast<TextView*>(resultView->widget()) : nullptr);
}

void EditorWindow::onSearchHighlight()
{
    TextView* target = activeTextView();
    if (!searchPane_ || !target)
        return;
    std::shared_ptr<DeluxeRegex> pattern;
    auto* search = dynamic_cast<SearchPaneAccess*>(searchPane_.data());
    const int mode = search ? search->searchMode() : FindMode;
    // A result view gets a pattern in find mode alone. Where a condition fails the pattern stays
    // null, and the target is still called so that it learns of the change.
    const bool resultView = kitViewOf(target) && kitViewOf(target)->isResultView();
    if (search && search->highlightRequested() && searchPane_->isVisible() && (!resultView || mode == FindMode))
        pattern = search->compilePattern(target->codec(), target->codecDescriptor());
    target->highlightMatches(search && search->inSelection(), pattern);
}

void EditorWindow::onSearchRunningChanged(bool running)
{
    if (auto* search = dynamic_cast<SearchPaneAccess*>(searchPane_.data()))
        search->setSearchRunning(running);
}

void EditorWindow::onSearchStop()
{
    if (TextView* target = activeTextView())
        target->stopSearch();
}

void EditorWindow::onSearchIncrementalReset()
{
    if (TextView* target = activeTextView())
        target->resetIncrementalSearch();
}

// ---- Opening, inserting and saving files

void EditorWindow::openFileDialog(const QString& url, KitGroup* group)
{
    auto* main = qobject_cast<MainWindow*>(mainWindowOf(this));
    if (!main)
        return;
    QStringList files = main->askSaveFileNames(QFileDialog::AcceptOpen, QFileDialog::ExistingFiles, url,
                                               QStringLiteral("All Files (*.*)"), QString());
    if (files.isEmpty())
        return;
    CGlobalConfig::sortNaturally(files);
    Q_EMIT lazyOpenFiles(files, group);
}

void EditorWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Accepted when at least one url is a local file, the same condition dropEvent() checks, so an
    // accepted drag does not end in a refused drop.
    if (data && data->hasUrls() && !localFilesFromUrls(data->urls(), false).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void EditorWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    QStringList files = data && data->hasUrls() ? localFilesFromUrls(data->urls(), false) : QStringList();
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    CGlobalConfig::sortNaturally(files);
    Q_EMIT lazyOpenFiles(files, groupAt(mapToGlobal(event->pos())));
    event->acceptProposedAction();
}

void EditorWindow::saveAll()
{
    // Views of one document share a config, so two views of the same file lead to one save.
    QSet<const SharedConfig*> saved;
    for (KitView* view : findViews(kitNameOf(KitKind::Editor), false)) {
        auto* editor = dynamic_cast<EditorView*>(view);
        if (!editor || view->isPending() || !view->isLoaded() || saved.contains(view->config()))
            continue;
        saved.insert(view->config());
        // An empty path is a cancel or a failure; the views after it are then left unsaved.
        if (editor->save().isEmpty())
            return;
    }
}

// Returns -1 without an editor view or when the dialog is left without a path; otherwise the
// result is that of insertFile().
qlonglong EditorWindow::insertFileDialog()
{
    KitView* view = currentView();
    if (view && view->isPending())
        view->loadUrlIfPending();
    auto* editor = dynamic_cast<EditorView*>(view);
    if (!editor)
        return -1;
    InsertFileDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted || dialog.path().isEmpty())
        return -1;
    qlonglong position = editor->selectionCaretP(-1);
    if (dialog.position() == InsertFileDialog::AtStart)
        position = 0;
    else if (dialog.position() == InsertFileDialog::AtEnd)
        position = editor->length();
    return editor->insertFile(dialog.path(), position);
}

// ---- Tools

qint64 EditorWindow::runTool(const std::shared_ptr<Tool>& tool)
{
    // Saving comes before the tool starts, so that it can find the current text on disk. With no
    // tool the value is empty, nothing is saved and the base class gets the null.
    const QString save = tool ? tool->stringValue("save") : QString();
    if (save == QLatin1String("activeView")) {
        if (auto* editor = dynamic_cast<EditorView*>(currentView()))
            editor->save();
    } else if (save == QLatin1String("allViews")) {
        saveAll();
    }
    return KitWindow::runTool(tool);
}

int EditorWindow::toolOutputLimit(const QString& action) const
{
    // These put the whole output into a document.
    static const QStringList whole = {QStringLiteral("insertText"), QStringLiteral("replaceSelection"),
                                      QStringLiteral("replaceBuffer"), QStringLiteral("newBuffer")};
    // -1 lifts the limit, since output cut short would otherwise end up as the document's text.
    return whole.contains(action) ? -1 : KitWindow::toolOutputLimit(action);
}

void EditorWindow::onToolCaptured(const QString& action, const QString& stdoutText)
{
    if (action == QLatin1String("newBuffer")) {
        if (auto* editor = dynamic_cast<EditorView*>(kitViewFromVariant(open(QString(), true)))) {
            const QByteArray text = stdoutText.toUtf8();
            // The append may run after this call has returned, so it keeps a guarded pointer and
            // its own copy of the bytes.
            QPointer<EditorView> target(editor);
            auto append = [target, text] {
                if (target)
                    target->appendText(-1, text);
            };
            if (editor->isLoaded()) {
                append();
            } else {
                // The handle exists only after connect() returns, yet the lambda needs it; the
                // shared pointer bridges that. Disconnecting first means a second ready signal
                // does not append the text again.
                auto once = std::make_shared<QMetaObject::Connection>();
                *once = connect(editor, &EditorView::ready, editor, [append, once] {
                    QObject::disconnect(*once);
                    append();
                });
            }
        }
    } else if (auto* editor = dynamic_cast<EditorView*>(currentView())) {
        if (action == QLatin1String("insertText")) {
            editor->insert(editor->selectionCaretP(-1), stdoutText);
        } else if (action == QLatin1String("replaceSelection")) {
            // A selection made backwards has its caret first: anchor 40 and caret 25 become the
            // range 25 to 40.
            const qlonglong anchor = editor->selectionAnchorP(-1);
            const qlonglong caret = editor->selectionCaretP(-1);
            editor->replace(std::min(anchor, caret), std::max(anchor, caret), stdoutText);
        } else if (action == QLatin1String("replaceBuffer")) {
            editor->replace(0, editor->length(), stdoutText);
        }
    }
    KitWindow::onToolCaptured(action, stdoutText);
}
