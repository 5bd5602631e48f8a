/*
 * Collects the find text, replacement, folders and toggles, and sends them out as one request; the
 * searching is done by whoever receives it. Buttons and Enter lead to search(), while edits of the
 * Find field go through onFindChanged(), which may start a delayed incremental search. Both paths
 * pass refreshHighlight(), which stops an empty or invalid pattern. Indexes tie the parts
 * together: 0 to 2 are Find, Replace and Where in the combos, edits, labels and histories, and a
 * button's index 0 to 5 is the action that search() gets.
 */
#include "panes/SearchPane.h"

#include "app/ApplicationTheme.h"
#include "app/CKitConfig.h"
#include "kit/KitFactory.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "text/editor/SearchRequest.h"
#include "text/regex/CharStepping.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"
#include "widgets/SwitchButton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

struct SearchToggleEntry {
    const char* text;
    const char* icon;
    const char* shortcut;
    int bit;
};

// The order must match the toggle indexes such as RegexToggle and WrapToggle, because toggles_ is
// filled from this table by index. Incremental has bit 0: the request's Incremental option comes
// from optionWord()'s argument instead.
const SearchToggleEntry searchToggleTable[7] = {
    {QT_TRANSLATE_NOOP("SearchPane", "Regular Expression"), "tovik::searchRegex", "Alt+X", SearchRequest::RegularExpression},
    {QT_TRANSLATE_NOOP("SearchPane", "Case Sensitive"), "tovik::searchCase", "Alt+C", SearchRequest::CaseSensitive},
    {QT_TRANSLATE_NOOP("SearchPane", "Whole Word"), "tovik::searchWord", "Alt+B", SearchRequest::WholeWord},
    {QT_TRANSLATE_NOOP("SearchPane", "In Selection"), "tovik::searchSelection", "Alt+N", SearchRequest::InSelection},
    {QT_TRANSLATE_NOOP("SearchPane", "Incremental"), "tovik::searchIncremental", "Alt+I", 0},
    {QT_TRANSLATE_NOOP("SearchPane", "Wrap"), "tovik::searchWrap", "Alt+O", SearchRequest::WrapAround},
    {QT_TRANSLATE_NOOP("SearchPane", "Context"), "tovik::searchContext", "Alt+T", SearchRequest::Context},
};

const char* const searchHistoryKeys[3] = {"find", "replace", "where"};

// In-files requests carry this status bit for the window's find in files.
constexpr uint8_t searchInFilesBit = 0x2;

const CodecDescriptor* searchUtf8()
{
    const CodecDescriptor* utf8 = findCodecByName("UTF-8");
    return utf8 ? utf8 : defaultEncoding();
}

SearchPane::FolderChooser& searchPaneFolderChooser()
{
    static SearchPane::FolderChooser chooser;
    return chooser;
}

} // namespace

SearchPane::SearchPane(QWidget* window)
    : KitPane(QStringLiteral("SearchPane"), window)
    , request_(QSharedPointer<SearchRequest>::create())
{
    // The windows take the request queued and call compilePattern by name.
    qRegisterMetaType<QSharedPointer<SearchRequest>>();
    qRegisterMetaType<std::shared_ptr<DeluxeRegex>>();
    // The signals are connected after the default toggle states are set, so building the pane
    // starts no search.
    createWidgets();
    createLayout();
    connectSignals();
    for (int which = 0; which < 3; ++which)
        fillCombo(which);
}

SearchPane::~SearchPane() = default;

QList<QWidget*> SearchPane::focusChain() const
{
    return {combos_[0], combos_[1], combos_[2]};
}

bool SearchPane::restoreState(const QByteArray&)
{
    for (int which = 0; which < 3; ++which)
        fillCombo(which);
    return true;
}

void SearchPane::createWidgets()
{
    for (int which = 0; which < 3; ++which) {
        combos_[which] = new ComboBox(this);
        combos_[which]->setEditable(true);
        edits_[which] = new LineEdit(combos_[which]);
        combos_[which]->setLineEdit(edits_[which]);
        // Has to follow setLineEdit(), because the combo box gives a new line edit a completer of
        // its own.
        combos_[which]->setCompleter(nullptr);
        combos_[which]->setInsertPolicy(QComboBox::NoInsert);
        // Keys reach the combo box, which holds the focus for its line edit.
        edits_[which]->installEventFilter(this);
        combos_[which]->installEventFilter(this);
        combos_[which]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        labels_[which] = new QLabel(this);
        labels_[which]->setMinimumHeight(combos_[which]->sizeHint().height());
        labels_[which]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        labels_[which]->setBuddy(combos_[which]);
    }
    ApplicationTheme* theme = ApplicationTheme::instance();
    for (int index = 0; index < 7; ++index) {
        buttons_[index] = new QPushButton(this);
        buttons_[index]->setFocusPolicy(Qt::NoFocus);
        if (theme)
            buttons_[index]->setIconSize(theme->iconSize(this));
        // The Browser button picks a folder for the Where field; it searches nothing.
        if (index == 6)
            connect(buttons_[index], &QPushButton::clicked, this, &SearchPane::browseWhere);
        else
            connect(buttons_[index], &QPushButton::clicked, this, [this, index] { search(index); });
    }
    stopButton_ = new QPushButton(this);
    stopButton_->setFocusPolicy(Qt::NoFocus);
    stopButton_->hide();
    connect(stopButton_, &QPushButton::clicked, this, &SearchPane::searchStop);
    closeButton_ = new QToolButton(this);
    closeButton_->setObjectName(QStringLiteral("CloseButton"));
    closeButton_->setIcon(theme ? theme->icon(QStringLiteral("tovik::close")) : QIcon());
    closeButton_->setAutoRaise(true);
    for (int index = 0; index < 7; ++index) {
        const SearchToggleEntry& entry = searchToggleTable[index];
        auto* toggle = new SwitchButton(QLatin1String(entry.icon), edits_[0]);
        toggle->setProperty("iconFile", QLatin1String(entry.icon));
        toggle->setFlat(true);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setFocusPolicy(Qt::NoFocus);
        toggle->setCheckable(true);
        edits_[0]->addWidget(toggle, true);
        toggles_[index] = toggle;
        auto* shortcut = new QShortcut(QKeySequence(QLatin1String(entry.shortcut)), this);
        // The shortcut works only while the focus is in the pane, so Alt+C and the others stay
        // free elsewhere.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, toggle, &QAbstractButton::click);
    }
    toggles_[IncrementalToggle]->setChecked(true);
    toggles_[WrapToggle]->setChecked(true);
    retranslate();
}

void SearchPane::retranslate()
{
    setWindowTitle(tr("Search"));
    labels_[0]->setText(tr("&Find:"));
    labels_[1]->setText(tr("&Replace:"));
    labels_[2]->setText(tr("&Where:"));
    const QString texts[7] = {QStringLiteral("&<"), QStringLiteral("&>"), tr("Find &All"), tr("Rep&lace"),
                              tr("Replac&e All"), tr("&Preview All"), tr("&Browser...")};
    // All buttons share the width of the widest, and the two arrows take half of it each: with a
    // widest of 120 pixels the arrows get at least 60 and together fill about one column.
    int widest = 0;
    for (int index = 0; index < 7; ++index) {
        buttons_[index]->setText(texts[index]);
        widest = qMax(widest, buttons_[index]->sizeHint().width());
    }
    for (int index = 0; index < 7; ++index)
        buttons_[index]->setMinimumWidth(index < 2 ? widest / 2 : widest);
    for (int index = 0; index < 7; ++index)
        toggles_[index]->setToolTip(QStringLiteral("%1 (%2)").arg(tr(searchToggleTable[index].text),
                                                                   QLatin1String(searchToggleTable[index].shortcut)));
    closeButton_->setToolTip(tr("Close"));
    stopButton_->setText(tr("Stop"));
    stopButton_->setToolTip(tr("Stop the search (Esc)"));
}

void SearchPane::createLayout()
{
    grid_ = new QGridLayout;
    for (int row = 0; row < 3; ++row) {
        grid_->addWidget(labels_[row], row, 0, Qt::AlignTop);
        grid_->addWidget(combos_[row], row, 1);
    }
    auto* arrows = new QHBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(1);
    arrows->addWidget(buttons_[0]);
    arrows->addWidget(buttons_[1]);
    arrows->addWidget(stopButton_);
    grid_->addLayout(arrows, 0, 2, Qt::AlignVCenter);
    grid_->addWidget(buttons_[5], 0, 3, Qt::AlignVCenter);
    grid_->addWidget(buttons_[3], 1, 2, Qt::AlignVCenter);
    grid_->addWidget(buttons_[4], 1, 3, Qt::AlignVCenter);
    grid_->addWidget(buttons_[6], 2, 3, Qt::AlignVCenter);
    // Find All and Preview All take turns in the cell at row 0, column 3. Preview All has it now,
    // which fits the mode set below; setMode() swaps them.
    buttons_[2]->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin),
                            style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0,
                            style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    row->addLayout(grid_);
    row->addWidget(closeButton_, 0, Qt::AlignTop);
    mode_ = ReplaceInFilesMode;
}

void SearchPane::connectSignals()
{
    connect(edits_[0], &QLineEdit::textChanged, this, &SearchPane::onFindChanged);
    // These change what the pattern matches and may start an incremental search, while Selection
    // and Wrap below only refresh the highlight. Context is connected to neither and is read at
    // the next search.
    for (int index : {RegexToggle, CaseToggle, WordToggle, IncrementalToggle})
        connect(toggles_[index], &QAbstractButton::toggled, this, &SearchPane::onFindChanged);
    for (int index : {SelectionToggle, WrapToggle})
        connect(toggles_[index], &QAbstractButton::toggled, this, &SearchPane::refreshHighlight);
    connect(closeButton_, &QToolButton::clicked, this, &KitPane::hideRequest);
    for (int which = 0; which < 3; ++which) {
        LineEdit* edit = edits_[which];
        connect(combos_[which], QOverload<int>::of(&QComboBox::currentIndexChanged), edit, &QLineEdit::selectAll);
    }
}

bool SearchPane::inSelection() const
{
    return toggles_[SelectionToggle]->isChecked();
}

// Joins the bits of the checked toggles: Regular Expression and Wrap on, with incremental false,
// give RegularExpression | WrapAround. Visibility plays no part, so a checked toggle counts even
// in a mode that hides it.
int SearchPane::optionWord(bool incremental) const
{
    int word = incremental ? SearchRequest::Incremental : 0;
    for (int index = 0; index < 7; ++index) {
        if (toggles_[index]->isChecked())
            word |= searchToggleTable[index].bit;
    }
    return word;
}

void SearchPane::setDocumentPath(const QString& url)
{
    if (!url.isEmpty() && !url.startsWith(QLatin1String("::")))
        lastFilePath_ = url;
}

// Gives null for an empty Find text. A separate request is compiled so that request_, which may be
// waiting to be sent, is not disturbed, and only the options that affect matching are passed.
std::shared_ptr<DeluxeRegex> SearchPane::compilePattern(QTextCodec* codec, const CodecDescriptor* descriptor)
{
    const QString text = edits_[0]->text();
    if (text.isEmpty())
        return nullptr;
    int options = optionWord(false) & (SearchRequest::RegularExpression | SearchRequest::CaseSensitive
                                       | SearchRequest::WholeWord);
    SearchRequest compiling(text, options);
    return compiling.compiledPattern(codec, descriptor);
}

void SearchPane::connectHandlers(QObject* receiver, const Handlers& handlers)
{
    if (handlers.request)
        connect(this, &SearchPane::searchRequest, receiver, handlers.request, Qt::QueuedConnection);
    if (handlers.highlight)
        connect(this, &SearchPane::searchHighlight, receiver, handlers.highlight, Qt::QueuedConnection);
    if (handlers.incrementalReset)
        connect(this, &SearchPane::searchIncrementalReset, receiver, handlers.incrementalReset, Qt::QueuedConnection);
    if (handlers.stop)
        connect(this, &SearchPane::searchStop, receiver, handlers.stop, Qt::QueuedConnection);
}

// Compiles the text once literally and once as a pattern, and turns Regular Expression off unless
// both are the same. "abc" leaves the toggle on; in "a.c" the dot means any character, so it goes
// off, as it does for "a(b", which is no valid pattern.
void SearchPane::preferLiteral(const QString& text)
{
    if (!toggles_[RegexToggle]->isChecked())
        return;
    const QByteArray bytes = text.toUtf8();
    std::string error;
    const auto literal = compileRegex(bytes, 0, searchUtf8(), &literalSyntax, &error);
    const auto regex = compileRegex(bytes, 0, searchUtf8(), &regexSyntax, &error);
    // A text with pattern characters is searched as written.
    if (!regex || !literal || !regexEquals(literal.get(), regex.get(), true))
        toggles_[RegexToggle]->setChecked(false);
}

// Only a text in regular expression mode can fail here; an empty one counts as valid. The error is
// empty exactly when the result is true.
bool SearchPane::validateFindText(QString* error)
{
    error->clear();
    if (toggles_[RegexToggle]->isChecked() && !edits_[0]->text().isEmpty()) {
        std::string message;
        if (!compileRegex(edits_[0]->text().toUtf8(), 0, searchUtf8(), &regexSyntax, &message))
            *error = message.empty() ? tr("Invalid regular expression") : QString::fromStdString(message);
    }
    // A style sheet can select on this property, but Qt does not look at it again by itself, hence
    // the unpolish and polish. Setting an invalid QVariant removes the property.
    edits_[0]->setProperty("state", error->isEmpty() ? QVariant() : QVariant(QStringLiteral("Error")));
    edits_[0]->style()->unpolish(edits_[0]);
    edits_[0]->style()->polish(edits_[0]);
    edits_[0]->update();
    return error->isEmpty();
}

void SearchPane::showStatus(const QString& text, Tovik::MessageLevel level)
{
    if (KitWindow* window = findKitWindow(this))
        window->showStatusMessage(this, text, level, 250, 0);
}

// Checks the text, announces a new highlight and shows or clears the error. The result says
// whether a search may start, so it is false for an empty text as well.
bool SearchPane::refreshHighlight()
{
    QString error;
    const bool valid = validateFindText(&error);
    highlightWanted_ = true;
    Q_EMIT searchHighlight();
    showStatus(error, error.isEmpty() ? Tovik::NormalMessage : Tovik::ErrorMessage);
    const bool ok = valid && !edits_[0]->text().isEmpty();
    // A delayed search may still wait with the earlier text: after "ab" and a quick "ab(" in
    // regular expression mode, the request for "ab" must not go out any more.
    if (!ok && requestTimer_)
        requestTimer_->stop();
    return ok;
}

void SearchPane::onFindChanged()
{
    if (toggles_[IncrementalToggle]->isChecked() && isDocumentMode()) {
        if (edits_[0]->text().isEmpty())
            Q_EMIT searchIncrementalReset();
        // Every further change restarts the 400 millisecond wait, so a quickly typed word gives
        // one search. With an empty text, search() ends right after refreshing the highlight.
        search(backward_ ? 0 : 1, true, 400);
        return;
    }
    refreshHighlight();
}

void SearchPane::setFolderChooser(FolderChooser chooser)
{
    searchPaneFolderChooser() = std::move(chooser);
}

void SearchPane::browseWhere()
{
    // Starts at the last folder of the Where text, else beside the document.
    const QStringList folders = edits_[2]->text().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QString start = folders.isEmpty() ? QString() : folders.last().trimmed();
    // For "src; lib" the start is "lib". An entry with a leading "-" is not taken as a start; the
    // document's folder is used instead, or the home folder when no document path is known.
    if (start.isEmpty() || start.startsWith(QLatin1Char('-')))
        start = lastFilePath_.isEmpty() ? QDir::homePath() : QFileInfo(lastFilePath_).absolutePath();
    const QString caption = tr("Browse Folder");
    const QString chosen = searchPaneFolderChooser()
        ? searchPaneFolderChooser()(this, start)
        : QFileDialog::getExistingDirectory(this, caption, start, QFileDialog::ShowDirsOnly);
    // An empty path means the dialog was cancelled, and Where keeps its text. Otherwise the chosen
    // folder replaces all of it.
    if (chosen.isEmpty())
        return;
    edits_[2]->setText(QDir::toNativeSeparators(chosen));
    edits_[2]->setFocus();
}

// Fills the shared request and starts the timer that sends it. The action types are 0 backward, 1
// forward, 2 find all, 3 replace, 4 replace all and 5 preview all. The request object is reused,
// so its fields are reset first, and a receiver that keeps the pointer sees later searches
// overwrite it.
void SearchPane::search(int actionType, bool matchIncremental, int delay)
{
    if (!refreshHighlight())
        return;
    request_->pattern.clear();
    request_->replacement.clear();
    request_->options = 0;
    request_->status = 0;
    request_->count = 0;
    request_->message.clear();
    const bool inFiles = actionType > 1 && !isDocumentMode();
    whereText_.clear();
    baseFolder_.clear();
    if (inFiles) {
        KitWindow* window = findKitWindow(this);
        if (KitView* view = window ? window->currentView() : nullptr)
            setDocumentPath(view->url());
        baseFolder_ = lastFilePath_.isEmpty()
                          ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)
                          : QFileInfo(lastFilePath_).absolutePath();
        whereText_ = edits_[2]->text();
        request_->status = searchInFilesBit;
    }
    request_->options = optionWord(matchIncremental);
    request_->kind = uint8_t(qBound(0, actionType, 5));
    request_->pattern = edits_[0]->text();
    request_->replacement = edits_[1]->text();
    // Incremental searches stay out of the histories, which would otherwise fill with half-typed
    // words. The request has its texts by now, as addHistory() refills the combo box and may
    // change the field's text.
    if (!matchIncremental) {
        if (isReplaceMode())
            addHistory(1, request_->replacement);
        if (inFiles)
            addHistory(2, whereText_);
        addHistory(0, request_->pattern);
    }
    if (!requestTimer_) {
        requestTimer_ = new QTimer(this);
        requestTimer_->setSingleShot(true);
        connect(requestTimer_, &QTimer::timeout, this, [this] { Q_EMIT searchRequest(request_); });
    }
    // Starting a running timer sets it back, so several calls within the delay lead to one signal,
    // with the request as the last call filled it.
    requestTimer_->start(delay);
}

void SearchPane::doSearch(bool forward, const QString& findText)
{
    if (!findText.isNull()) {
        // Comes before setText(), whose change signal would otherwise check a literal text as a
        // pattern.
        preferLiteral(findText);
        edits_[0]->setText(findText);
    }
    // The click restarts the timer that the new text may have started, so one request goes out,
    // not two.
    buttons_[forward ? 1 : 0]->click();
}

void SearchPane::setupSearch(int searchMode, const QString& searchText)
{
    // Read before setMode(), which changes mode_ and hides the pane. The offered text is left out
    // only when a visible pane changes to a mode other than Find, so what the user typed there is
    // kept.
    const bool takeText = !(isVisible() && searchMode != mode_ && searchMode != FindMode);
    setMode(searchMode);
    if (takeText && !searchText.isNull()) {
        preferLiteral(searchText);
        addHistory(0, searchText);
        edits_[0]->setText(searchText);
        edits_[1]->setText(searchText);
    }
    // Needed even after setText(): addHistory() may have put the same text in already with signals
    // blocked, and setText() then reports no change.
    refreshHighlight();
}

void SearchPane::setGridRowVisible(int row, bool visible)
{
    for (int column = 0; column < grid_->columnCount(); ++column) {
        QLayoutItem* item = grid_->itemAtPosition(row, column);
        if (!item)
            continue;
        if (QWidget* widget = item->widget())
            widget->setVisible(visible);
        if (QLayout* nested = item->layout()) {
            for (int i = 0; i < nested->count(); ++i) {
                if (QWidget* widget = nested->itemAt(i)->widget())
                    widget->setVisible(visible);
            }
        }
    }
}

void SearchPane::setMode(int mode)
{
    if (mode == mode_ || mode < FindMode || mode > ReplaceInFilesMode)
        return;
    const bool previewAll = mode == ReplaceInFilesMode;
    QPushButton* shown = buttons_[previewAll ? 5 : 2];
    QPushButton* hidden = buttons_[previewAll ? 2 : 5];
    // Between two modes without Preview All, such as Find and Replace, the hidden button is not in
    // the grid and nothing has to move.
    if (grid_->indexOf(hidden) >= 0) {
        grid_->removeWidget(hidden);
        grid_->addWidget(shown, 0, 3, Qt::AlignVCenter);
    }
    hidden->hide();
    const bool wasVisible = isVisible();
    // Hides the pane during the rebuild; if it was visible, it is shown again from the event loop.
    // hideEvent() switches the highlight off on the way, and setupSearch() asks for it again with
    // refreshHighlight().
    hide();
    mode_ = mode;
    setGridRowVisible(1, isReplaceMode());
    setGridRowVisible(2, !isDocumentMode());
    shown->show();
    buttons_[0]->setVisible(isDocumentMode());
    buttons_[1]->setVisible(isDocumentMode());
    // Has to come after the row calls: row 1 is shown whole for replacing in files, where the
    // single Replace button must stay hidden.
    buttons_[3]->setVisible(mode_ == ReplaceMode);
    for (int index : {IncrementalToggle, SelectionToggle, WrapToggle})
        toggles_[index]->setVisible(isDocumentMode());
    toggles_[ContextToggle]->setVisible(!isDocumentMode());
    if (wasVisible)
        QTimer::singleShot(0, this, [this] { show(); });
}

QStringList SearchPane::historyOf(int which) const
{
    KitWindow* window = findKitWindow(this);
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    return config ? config->history(searchHistoryKeys[which]).data().toStringList() : QStringList();
}

// Moves the text to the front of the stored list: adding "c" to a, b, c gives c, a, b. The list is
// cut to 31 before the new entry goes in, so an addition leaves at most 32. An empty text or one
// already in front is not stored again.
void SearchPane::addHistory(int which, const QString& text)
{
    KitWindow* window = findKitWindow(this);
    CKitConfig* config = window ? window->kitConfig() : nullptr;
    if (config && !text.isEmpty()) {
        HistoryList& history = config->history(searchHistoryKeys[which]);
        QStringList list = history.data().toStringList();
        if (list.value(0) != text) {
            list.removeOne(text);
            while (list.size() > 31)
                list.removeLast();
            list.prepend(text);
            history.setData(list);
        }
    }
    fillCombo(which);
}

// Sets the field to the newest history entry, or back to the text it had when there is no history,
// since clear() empties it. Signals are blocked so that this starts no search.
void SearchPane::fillCombo(int which)
{
    const QString text = edits_[which]->text();
    const bool comboBlocked = combos_[which]->blockSignals(true);
    const bool editBlocked = edits_[which]->blockSignals(true);
    combos_[which]->clear();
    combos_[which]->addItems(historyOf(which));
    edits_[which]->setText(combos_[which]->count() > 0 ? combos_[which]->itemText(0) : text);
    edits_[which]->blockSignals(editBlocked);
    combos_[which]->blockSignals(comboBlocked);
}

bool SearchPane::event(QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        edits_[0]->selectAll();
        edits_[0]->setFocus();
    }
    return KitPane::event(event);
}

void SearchPane::hideEvent(QHideEvent* event)
{
    highlightWanted_ = false;
    Q_EMIT searchHighlight();
    showStatus(QString(), Tovik::NormalMessage);
    KitPane::hideEvent(event);
}

void SearchPane::setSearchRunning(bool running)
{
    // Escape asks this flag whatever the mode; the Stop button appears only in the document modes.
    searchRunning_ = running;
    stopButton_->setVisible(running && isDocumentMode());
}

void SearchPane::keyPressEvent(QKeyEvent* event)
{
    if (searchRunning_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Q_EMIT searchStop();
        event->accept();
        return;
    }
    QWidget* focus = focusWidget();
    int field = -1;
    for (int which = 0; which < 3; ++which) {
        if (focus == edits_[which] || focus == combos_[which])
            field = which;
    }
    if (!pressEnter(event, field))
        KitPane::keyPressEvent(event);
}

bool SearchPane::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        for (int field = 0; field < 3; ++field) {
            const bool inField = watched == edits_[field] || watched == combos_[field];
            if (inField && pressEnter(static_cast<QKeyEvent*>(event), field))
                return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        for (int field = 1; field < 3; ++field) {
            if (watched != edits_[field])
                continue;
            // The press makes the pane the focused one, whose focus goes to
            // the Find field; a click into Replace or Where stays there.
            const bool filtered = KitPane::eventFilter(watched, event);
            edits_[field]->setFocus(Qt::MouseFocusReason);
            return filtered;
        }
    }
    return KitPane::eventFilter(watched, event);
}

// Maps Enter to a button by mode, field and modifier, and returns false when the key is left to
// others. In the Find field of a document mode Enter and Shift+Enter click 1 and 0, or 0 and 1
// when backward_ is set. Alt+Enter finds all there, and replaces all from the Replace field.
bool SearchPane::pressEnter(QKeyEvent* event, int field)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || field < 0)
        return false;
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    int index = -1;
    if (mode_ == FindInFilesMode)
        index = 2;
    else if (mode_ == ReplaceInFilesMode)
        index = alt ? 4 : 5;
    else if (field == 0)
        index = alt ? 2 : shift ? (backward_ ? 1 : 0) : (backward_ ? 0 : 1);
    else if (field == 1)
        index = alt ? 4 : 3;
    if (index < 0)
        return false;
    buttons_[index]->click();
    return true;
}
